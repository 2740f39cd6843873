/*
 * Runs a blocking resolver on a detached thread and passes its result back through state both
 * sides hold. The thread stores the code and addresses under the mutex, then signals an eventfd;
 * the owner waits on that descriptor, checks Answered() and then takes Result().
 */
#include "NameLookup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace curve::source {

// Owned by the lookup and its thread together: whichever lets go last frees it.
struct NameLookup::Shared {
    std::mutex mutex;
    bool answered = false;
    int code = 0;
    std::vector<Address> addresses;
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

NameLookup::NameLookup(const std::string& host, const std::string& service, const addrinfo& hints, Resolver resolve)
    : shared_(std::make_shared<Shared>())
{
    // The captures are copies, so the NameLookup and the caller's strings may go while resolve
    // still blocks.
    std::thread([shared = shared_, host, service, hints, resolve] {
        addrinfo* found = nullptr;
        const int code = resolve(host.c_str(), service.c_str(), &hints, &found);
        std::vector<Address> addresses;
        for (const addrinfo* a = code == 0 ? found : nullptr; a; a = a->ai_next) {
            Address address{};
            address.size = static_cast<socklen_t>(std::min<std::size_t>(a->ai_addrlen, sizeof address.where));
            std::memcpy(&address.where, a->ai_addr, address.size);
            addresses.push_back(address);
        }
        if (found)
            ::freeaddrinfo(found);
        {
            std::lock_guard lock(shared->mutex);
            shared->answered = true;
            shared->code = code;
            shared->addresses = std::move(addresses);
        }
        // Signalled only after the result is stored, so a woken waiter finds answered set; nothing
        // here reads the counter back, so the descriptor stays readable.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(shared->fd, &one, sizeof one);
    }).detach();
}

NameLookup::~NameLookup() = default;

int NameLookup::Fd() const { return shared_->fd; }

bool NameLookup::Answered() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->answered;
}

// Before the answer this gives 0 and an empty list, just like a success, so check Answered()
// first.
int NameLookup::Result(std::vector<Address>& addresses) const
{
    std::lock_guard lock(shared_->mutex);
    addresses = shared_->addresses;
    return shared_->code;
}

} // namespace curve::source
