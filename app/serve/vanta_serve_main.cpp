// vanta-serve: serves a content server folder over HTTP on the loopback interface, for the demo
// and for trying content by hand. Every request is logged; SIGINT or SIGTERM stops it.
#include <CLI/CLI.hpp>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

bool IsLoopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"vanta-serve: static content server on 127.0.0.1"};
    std::filesystem::path root;
    int port = 8765;
    std::string host = "127.0.0.1";
    app.add_option("--root", root, "Folder to serve")->required();
    app.add_option("--port", port, "Port (0: any free port)")->check(CLI::Range(0, 65535));
    app.add_option("--host", host, "Address to bind (loopback only)");
    CLI11_PARSE(app, argc, argv);

    if (!IsLoopback(host)) {
        std::cerr << "vanta-serve: only the loopback address 127.0.0.1 is served, not \"" << host << "\"\n";
        return 2;
    }
    std::error_code code;
    if (!std::filesystem::is_directory(root, code)) {
        std::cerr << "vanta-serve: \"" << root.string() << "\" is not a folder\n";
        return 2;
    }

    // The signals go to one waiting thread instead of a handler, so stopping the server happens
    // outside signal context. Threads started below inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    if (!server.set_mount_point("/", root.string())) {
        std::cerr << "vanta-serve: cannot serve \"" << root.string() << "\"\n";
        return 2;
    }
    // The library's default also sets SO_REUSEPORT, which lets a second server bind a port that is
    // already listening and split its requests. Address reuse alone still allows a quick restart.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::cout << request.method << " " << request.path << " " << response.status << std::endl;
    });

    int bound = port;
    if (port == 0) {
        bound = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound < 0) {
        std::cerr << "vanta-serve: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "vanta-serve: serving " << std::filesystem::absolute(root).string() << " on http://127.0.0.1:" << bound
              << "/" << std::endl;

    std::atomic<bool> signalled{false}, listenEnded{false};
    std::thread stopper([&server, &signalled, &listenEnded, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        signalled = true;
        // A signal right at start-up must not be lost to a server that is not running yet.
        while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.stop();
    });
    const bool listened = server.listen_after_bind();
    listenEnded = true;
    // Wakes the waiting thread when the server ended by itself.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::cout << "vanta-serve: stopped" << std::endl;
    return signalled || listened ? 0 : 1;
}
