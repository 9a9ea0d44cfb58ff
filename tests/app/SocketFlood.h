#pragma once
// A peer that keeps opening connections and sending one byte on each, from a few threads,
// each holding its last hundred open; stopped when destroyed.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

class SocketFlood {
  public:
    // `call` connects and sends the byte: the descriptor, or -1 when nobody took it.
    explicit SocketFlood(std::function<int()> call, int threads = 4) : call_(std::move(call)) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~SocketFlood() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    int opened() const { return opened_; }

  private:
    void run() {
        std::deque<int> held;
        while (!stop_) {
            const int fd = call_();
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            ++opened_;
            held.push_back(fd);
            if (held.size() > 100) {
                ::close(held.front());
                held.pop_front();
            }
        }
        for (const int fd : held)
            ::close(fd);
    }

    std::function<int()> call_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::vector<std::thread> threads_;
};
