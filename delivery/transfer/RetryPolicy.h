#pragma once
// When and how often a failed transfer is tried again: archives, the single files of an update,
// and the plain requests (file lists, archive descriptions, signatures), all with the same settings.
//
// A retryable failure is one the server or the network may get over: no connection, a reset or
// time-out, a body cut short, a 5xx answer. Anything else (404 and the other 4xx answers, a file
// that does not match its MD5, a path that is refused, a disk that does not take the bytes) is
// fatal and never retried. The waits double from `backoffSeconds` up to `backoffCapSeconds`; each
// is shortened by a random part of up to a half, so that many phones cut off together do not come
// back together.
#include <random>

namespace CustomDownloader {

struct RetryPolicy {
    // The first try included: 1 never retries.
    int attempts = 1;
    double backoffSeconds = 0.5;
    double backoffCapSeconds = 8.0;

    static bool Retryable(bool networkError, long status) { return networkError || (status >= 500 && status <= 599); }

    // The wait before retry number `retry` (1 for the first) without its random part.
    double Backoff(int retry) const {
        double wait = backoffSeconds;
        for (int i = 1; i < retry && wait < backoffCapSeconds; ++i) wait *= 2.0;
        return wait < backoffCapSeconds ? wait : backoffCapSeconds;
    }
    // Backoff(retry) less a random part of up to a half.
    double WaitBefore(int retry) const {
        static thread_local std::minstd_rand random{std::random_device{}()};
        return Backoff(retry) * std::uniform_real_distribution<double>(0.5, 1.0)(random);
    }
};

}  // namespace CustomDownloader
