#pragma once
// Rating through the native internal services. The store's rating view reports back with
// "willShowStoreProductViewController" / "dismissedStoreProductViewController".
#include <string>

class RateToolScript {
public:
    void SetGameObjectNameForRT(const std::string& gameObjectName);
    // Both arguments are ignored: the native side knows its own store page.
    void RateForID(const std::string& id, const std::string& alterMessage);
    bool HasRated();
    void OpenUrl(const std::string& url);
};
