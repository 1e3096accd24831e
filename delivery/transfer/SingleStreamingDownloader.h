#pragma once
// Writes a response body straight into an open file as its chunks arrive, counting bytes for
// progress. The expected size starts as the caller's guess and becomes the server's content length
// once that is known.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/DownloadHandler.h"
#include "runtime/Util.h"

namespace CustomDownloader {

class SingleStreamingDownloader : public vanta::DownloadHandler {
public:
    SingleStreamingDownloader(std::shared_ptr<std::ofstream> fs, std::int64_t totalSize);

    // Refuses (and so aborts the transfer) a missing or empty chunk and a chunk the file would not
    // take: a short file must never end as a finished download.
    bool ReceiveData(const std::uint8_t* bytes, int dataLength) override;
    void ReceiveContentLength(std::uint64_t length) override;
    void CompleteContent() override;
    float GetProgress() override;

    // Asked once, before the first length or byte is taken: how many bytes of the file the body
    // continues (0 when it starts the file over). Without it the body starts at the file's start.
    void SetStart(std::function<std::int64_t()> start) { _start = std::move(start); }

    float Progress() { return GetProgress(); }
    bool IsComplete() const { return _total > 0 && _receivedLen >= _total; }

    std::int64_t ExpectedSize() const { return _total; }
    std::int64_t ReceivedLength() const { return _receivedLen; }
    // The largest chunk handed over so far: the receive buffer bounds it.
    int LargestChunk() const { return _largestChunk; }
    int ChunkCount() const { return _chunkCount; }
    // Keeps the body's MD5 as the bytes arrive, on the transport thread (see vanta::BodyObserver);
    // the request it is attached to computes it, off the frame.
    std::shared_ptr<vanta::BodyObserver> Md5Observer() const { return _md5; }
    // MD5 of the body: read it only once the request is done without a network error.
    std::string BodyMd5() const { return _md5->Hex(); }

private:
    std::shared_ptr<std::ofstream> _fs;
    // 64-bit so that archives above 2 GiB neither overflow nor report negative progress.
    std::int64_t _total = 0;
    std::int64_t _receivedLen = 0;
    int _largestChunk = 0;
    int _chunkCount = 0;
    class Md5OfBody : public vanta::BodyObserver {
    public:
        void Observe(const std::uint8_t* data, std::size_t length) override { _md5.Update(data, length); }
        std::string Hex() const { return _md5.Hex(); }

    private:
        LuaFramework::Md5Stream _md5;
    };
    std::shared_ptr<Md5OfBody> _md5 = std::make_shared<Md5OfBody>();
    std::function<std::int64_t()> _start;
    std::int64_t _startedAt = -1;
    void Start();
};

}  // namespace CustomDownloader
