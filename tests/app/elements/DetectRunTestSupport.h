#pragma once
// The rows a learning run fills in the tests: what each row was given, read under a lock.

#include <map>
#include <mutex>
#include <string>

#include "app/elements/inspectors/DetectRun.h"

namespace detecttest {
struct Rows : DetectRunRows {
    explicit Rows(long n) : count(n) {}
    long detectRowCount() override { return count; }
    void detectAssign(long row, const std::string& address, const std::string&) override {
        std::lock_guard lk(lock);
        assigned[row] = address;
    }
    void detectRunChanged(std::optional<long> row, bool end) override {
        selected = row.value_or(-1);
        if (end) ++ended;
    }
    std::map<long, std::string> snapshot() {
        std::lock_guard lk(lock);
        return assigned;
    }
    long count;
    std::mutex lock;
    std::map<long, std::string> assigned;
    long selected = -2;  // main thread
    int ended = 0;       // main thread
};
}  // namespace detecttest
