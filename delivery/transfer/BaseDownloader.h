#pragma once
// The common face of the in-memory transfers that a routine waits on.
#include "engine/core/Routine.h"

namespace CustomDownloader {

class BaseDownloader : public vanta::WaitObject {
public:
    bool isError() const { return _isError; }
    virtual void Dispose() {}

protected:
    bool _isError = false;
};

}  // namespace CustomDownloader
