// A busy loop of its own process, for the benches of a till whose cores have other work.
#pragma once

#include <string>

#include <unistd.h>

namespace pos::bench {

// A busy loop at the same priority, pinned to `nucleos` when given.
inline pid_t ocupar(const std::string& nucleos) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (nucleos.empty()) ::execlp("sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
        else ::execlp("taskset", "taskset", "-c", nucleos.c_str(), "sh", "-c", "while :; do :; done",
                      static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

}  // namespace pos::bench
