#pragma once
// A host name looked up on a thread of its own, so that a resolver that does
// not answer never holds the reading thread: a stop is seen at once, and the
// window closes without waiting for it. The answer is waited for on Fd().
// Dropped before it answers, the lookup's thread finishes alone and frees
// what it used.
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

struct addrinfo;

namespace curve::source {

class NameLookup {
public:
    // getaddrinfo's shape: what looks the name up (the system's, or a test's).
    using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** found);

    struct Address {
        sockaddr_storage where;
        socklen_t size;
    };

    NameLookup(const std::string& host, const std::string& service, const addrinfo& hints, Resolver resolve);
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // Readable once the answer came.
    int Fd() const;
    bool Answered() const;
    // Once answered: 0 and the addresses, or getaddrinfo's error code.
    int Result(std::vector<Address>& addresses) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace curve::source
