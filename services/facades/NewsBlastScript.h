#pragma once
// The news blast through the native internal services. Its view reports back with "NBViewDidShow",
// "NBViewDidNotShow", "NBViewDidClickCancel" and "viewDidClickOK".
#include <string>

class NewsBlastScript {
public:
    void SetGameObjectNameForNB(const std::string& gameObjectName);
    // The flag is ignored: the native side decides what a debug build shows.
    void StartNews(bool isDebugMode);
    void CancelShowNewsBlast();
};
