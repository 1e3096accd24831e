package com.common.android;

import com.vanta.reference.Reference;

import java.io.File;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicInteger;

/** Internal services of the reference native layer: dialogs, user data, album, microphone, app facts. */
public final class InternalInterfaceManager {
    public static InternalInterfaceManager instance = new InternalInterfaceManager();

    private static final String OWNER = "InternalInterfaceManager";
    private String gameObjectName = "[PluginManager]";
    private boolean rated;
    private String userData;
    private Boolean userNotifications;
    private final AtomicInteger microphoneRun = new AtomicInteger();

    private static void record(String method, Object... args) {
        Reference.record(OWNER, method, args);
    }

    private void reply(long delayMs, String method, String payload) {
        Reference.sendLater(delayMs, gameObjectName, method, payload);
    }

    public void doNewsBlast() {
        record("doNewsBlast");
        boolean show = "show".equals(Reference.text("newsBlast", "none"));
        reply(Reference.callbackDelayMs(), show ? "NBViewDidShow" : "NBViewDidNotShow", "");
    }

    public void setGameObjectName(String name) {
        record("setGameObjectName", name);
        gameObjectName = name;
    }

    public void rateUs() {
        record("rateUs");
        rated = true;
        reply(Reference.callbackDelayMs(), "willShowStoreProductViewController", "");
        reply(2 * Reference.callbackDelayMs(), "dismissedStoreProductViewController", "");
    }

    public void rateUsInApp() { record("rateUsInApp"); }

    public void dissmissRateUs() { record("dissmissRateUs"); }

    public boolean isRate() {
        record("isRate");
        return rated || Reference.bool("rated", false);
    }

    public void openUrl(String url) { record("openUrl", url); }

    public void refreshDCIM(String filePath) { record("refreshDCIM", filePath); }

    public String getSdCardPath() {
        record("getSdCardPath");
        String fallback = System.getProperty("java.io.tmpdir") + File.separator + "vanta-sdcard";
        return Reference.text("sdCardPath", fallback);
    }

    public void popAlertDialog(String message) { record("popAlertDialog", message); }

    public void sendMailByIntent(String subject, String message) { record("sendMailByIntent", subject, message); }

    public void sendEmailAndFilePic(String subject, String message, String imageFilePath) {
        record("sendEmailAndFilePic", subject, message, imageFilePath);
        boolean shared = Reference.bool("shareSucceeds", true);
        reply(Reference.callbackDelayMs(), shared ? "OnShareSuccessed" : "OnShareFailed", "");
    }

    public void showMoreGame() { record("showMoreGame"); }

    public void makeToast(String message) { record("makeToast", message); }

    public boolean checkNetworkAvailable() {
        record("checkNetworkAvailable");
        return Reference.bool("networkAvailable", true);
    }

    public boolean isTablet() {
        record("isTablet");
        return Reference.bool("tablet", false);
    }

    public float densityScale() {
        record("densityScale");
        return (float) Reference.real("densityScale", 2.0);
    }

    public void endSession() { record("endSession"); }

    public int listAssetFiles(String path) {
        record("listAssetFiles", path);
        return (int) Reference.number("assetFileCount", 0);
    }

    public void showNetworkAlertDlg() { record("showNetworkAlertDlg"); }

    public void showLoadingView() { record("showLoadingView"); }

    public void closeLoadingView() { record("closeLoadingView"); }

    public void userDataSync() {
        record("userDataSync");
        reply(Reference.callbackDelayMs(), "OnUserDataIsReady", currentUserData());
    }

    public boolean isUserDataSynced() {
        record("isUserDataSynced");
        return true;
    }

    public String getUserData() {
        record("getUserData");
        return currentUserData();
    }

    public void updateUserData(String json) {
        record("updateUserData", json);
        userData = json;
    }

    public String getAccount() {
        record("getAccount");
        return Reference.text("account", "");
    }

    public String getUserId() {
        record("getUserId");
        return Reference.text("userId", "");
    }

    public boolean isAccountLoggedin() {
        record("isAccountLoggedin");
        return Reference.bool("accountLoggedIn", false);
    }

    public void dataManualRestore(String userid) {
        record("dataManualRestore", userid);
        boolean restored = Reference.bool("restoreSucceeds", true);
        reply(Reference.callbackDelayMs(),
                restored ? "OnRestoreUserDataSuccessfully" : "OnRestoreUserDataFailed", userid);
    }

    public void goAddAccountSetting() { record("goAddAccountSetting"); }

    public void goNetworkSetting() { record("goNetworkSetting"); }

    public void openUrlInAPP(String url) { record("openUrlInAPP", url); }

    public int getFreeSpace() {
        record("getFreeSpace");
        return (int) Reference.number("freeSpace", 1024);
    }

    public boolean isDebug() {
        record("isDebug");
        return Reference.bool("testMode", true);
    }

    public void enableNotification() {
        record("enableNotification");
        userNotifications = true;
    }

    public void disableNotificaton() {
        record("disableNotificaton");
        userNotifications = false;
    }

    public boolean getUserNotificationStatus() {
        record("getUserNotificationStatus");
        return userNotifications != null ? userNotifications : Reference.bool("userNotificationEnabled", true);
    }

    public void goNotificationSetting() { record("goNotificationSetting"); }

    public boolean isSystemNotificationAvailable() {
        record("isSystemNotificationAvailable");
        return Reference.bool("systemNotificationAvailable", true);
    }

    public void checkAppVersion() {
        record("checkAppVersion");
        Object upgrade = Reference.value("needUpgrade");
        if (upgrade instanceof Boolean) {
            reply(Reference.callbackDelayMs(), "OnNeedUpgradeVersion", upgrade.toString());
        }
    }

    public void go2MarketDetail() { record("go2MarketDetail"); }

    public void recordVantaException(String name, String message, String stackTrace) {
        record("recordVantaException", name, message, stackTrace);
    }

    public void selectImageFromAlbum() {
        record("selectImageFromAlbum");
        String path = Reference.text("pickedImagePath", "");
        String payload = path.isEmpty() ? "" : "{\"path\":" + Reference.quote(path) + "}";
        reply(Reference.callbackDelayMs(), "OnPickImageFinished", payload);
    }

    public String getMainAppDynamicUrls() {
        record("getMainAppDynamicUrls");
        return Reference.text("mainAppUrls", "");
    }

    public boolean isCN() {
        record("isCN");
        return "CN".equals(Reference.text("region", "US"));
    }

    public void inAppMsgTriggerEvent(String eventName) { record("inAppMsgTriggerEvent", eventName); }

    public String getCommonKeyValue() {
        record("getCommonKeyValue");
        return Reference.text("commonValue", "");
    }

    public String getCommonKeyValueByIndex(int index) {
        record("getCommonKeyValueByIndex", index);
        List<Object> values = Reference.list("commonValues");
        if (index < 0 || index >= values.size() || !(values.get(index) instanceof String)) return "";
        return (String) values.get(index);
    }

    public String getCountryCode() {
        record("getCountryCode");
        return Reference.text("countryCode", Reference.text("region", "US"));
    }

    /** Plays the scenario's "microphone" states, one "MicrophoneStatusInfo" each, until stopped. */
    public void startToCheckMicrophone() {
        record("startToCheckMicrophone");
        int run = microphoneRun.incrementAndGet();
        long delay = Reference.number("microphoneIntervalMs", 100);
        long at = delay;
        for (Object entry : Reference.list("microphone")) {
            if (!(entry instanceof Map)) continue;
            @SuppressWarnings("unchecked")
            Map<String, Object> state = (Map<String, Object>) entry;
            String payload = "{\"volume\":" + Reference.numberIn(state, "volume", -100)
                    + ",\"state\":" + Reference.quote(Reference.textIn(state, "state", ""))
                    + ",\"error\":" + Reference.quote(Reference.textIn(state, "error", "")) + "}";
            Reference.sendLaterIf(at, () -> microphoneRun.get() == run, gameObjectName, "MicrophoneStatusInfo", payload);
            at += delay;
        }
    }

    public void stopCheckingMicrophone() {
        record("stopCheckingMicrophone");
        microphoneRun.incrementAndGet();
    }

    public String getAppIconPath() {
        record("getAppIconPath");
        return Reference.text("appIconPath", "");
    }

    public String getAppName() {
        record("getAppName");
        return Reference.text("appName", "Vanta Reference");
    }

    public int getAppStoreCode() {
        record("getAppStoreCode");
        return (int) Reference.number("appStoreCode", 1);
    }

    public String getAppStoreName() {
        record("getAppStoreName");
        return Reference.text("appStoreName", "GooglePlay");
    }

    public String getPrivacyUrl() {
        record("getPrivacyUrl");
        return Reference.text("privacyUrl", "");
    }

    public String getTermOfUseUrl() {
        record("getTermOfUseUrl");
        return Reference.text("termOfUseUrl", "");
    }

    public String getContactUsUrl() {
        record("getContactUsUrl");
        return Reference.text("contactUsUrl", "");
    }

    private String currentUserData() {
        return userData != null ? userData : Reference.text("userData", "");
    }
}
