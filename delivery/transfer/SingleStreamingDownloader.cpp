/*
 * Passes body chunks to an open file and keeps the counts behind progress and completion.
 * Whichever arrives first, a length or a chunk, triggers Start, which fixes the offset of a
 * continued body. Both counts are measured from the start of the file, not of the body.
 */
#include "delivery/transfer/SingleStreamingDownloader.h"

#include <utility>

namespace CustomDownloader {

SingleStreamingDownloader::SingleStreamingDownloader(std::shared_ptr<std::ofstream> fs, std::int64_t totalSize)
    : _fs(std::move(fs)), _total(totalSize) {}

void SingleStreamingDownloader::Start() {
    // -1 means not asked yet; 0 is a valid offset.
    if (_startedAt >= 0) return;
    _startedAt = _start ? _start() : 0;
    _receivedLen = _startedAt;
}

bool SingleStreamingDownloader::ReceiveData(const std::uint8_t* bytes, int dataLength) {
    if (bytes == nullptr || dataLength <= 0) return false;
    Start();
    if (!_fs || !_fs->is_open() || !*_fs) return false;
    _fs->write(reinterpret_cast<const char*>(bytes), dataLength);
    if (!*_fs) return false;
    _receivedLen += dataLength;
    ++_chunkCount;
    if (dataLength > _largestChunk) _largestChunk = dataLength;
    return true;
}

void SingleStreamingDownloader::ReceiveContentLength(std::uint64_t length) {
    Start();
    // With 300 bytes kept and a length of 700, the total is 1000 and progress begins at 0.3.
    _total = _startedAt + static_cast<std::int64_t>(length);
}

void SingleStreamingDownloader::CompleteContent() {
    // Without an announced length the total is still the caller's guess; matching it lets a
    // positive guess end at 1.
    _receivedLen = _total;
    // The caller may read the file before it disposes the request.
    if (_fs && _fs->is_open()) _fs->flush();
}

float SingleStreamingDownloader::GetProgress() {
    if (_total <= 0) return 0.0f;
    if (_receivedLen < _total) return static_cast<float>(static_cast<double>(_receivedLen) / static_cast<double>(_total));
    return 1.0f;
}

}  // namespace CustomDownloader
