#pragma once
// The common face of the transfer objects that a routine waits on: asked once per frame through
// keepWaiting(), read afterwards through IsError() and Progress(), released with Dispose().
#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"

namespace CustomDownloader {

class BaseCustomWebRequest : public vanta::WaitObject {
public:
    // Called with the current progress each time the object is asked whether to keep waiting.
    vanta::Callback<float> OnProgress;

    virtual bool IsError() const { return _isError; }
    // 0 to 1.
    virtual float Progress() const = 0;
    // Releases what the request holds. Safe to call more than once.
    virtual void Dispose() = 0;

protected:
    bool _isError = false;
};

}  // namespace CustomDownloader
