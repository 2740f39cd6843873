#include "MqttClient.h"

#include "AddressParts.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

namespace curve::source {

namespace {

// Pings every this many seconds; a broker gone without a word is found lost within half again.
constexpr int KeepAliveSeconds = 10;

constexpr const char* NoTopic = "no topic: the address ends as /TOPIC, such as /lab/# or /+/temp";

// Why a topic filter is not one, or null: # only as the whole last level, + only a whole level.
const char* FilterProblem(std::string_view filter)
{
    if (filter.empty())
        return NoTopic;
    if (filter.find('\0') != std::string_view::npos)
        return "a topic may not hold a NUL byte";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(filter.find('/', start), filter.size());
        const std::string_view level = filter.substr(start, end - start);
        const bool last = end == filter.size();
        if (level.find('#') != std::string_view::npos && (level != "#" || !last))
            return "# stands only for the whole last level of a topic, as in lab/#";
        if (level.find('+') != std::string_view::npos && level != "+")
            return "+ stands only for a whole level of a topic, as in +/temp";
        if (last)
            return nullptr;
        start = end + 1;
    }
}

// USER@ taken off the front of `authority` into `user`; false, with why in
// `error`, for a password or an empty user.
bool TakeUser(std::string_view& authority, std::string& user, std::string& error)
{
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return true;
    const std::string_view given = authority.substr(0, at);
    if (given.find(':') != std::string_view::npos) {
        error = "a password does not go in the address, where the process list shows it: give it in "
                "CURVE_MQTT_PASSWORD or --password-file FILE";
        return false;
    }
    if (given.empty()) {
        error = "an empty user before @";
        return false;
    }
    user = given;
    authority.remove_prefix(at + 1);
    return true;
}

// The words for what is wrong with the broker's HOST[:PORT], or null.
const char* AuthorityProblem(Authority::Problem problem)
{
    switch (problem) {
    case Authority::Problem::None:
        return nullptr;
    case Authority::Problem::NoCloseBracket:
        return "an IPv6 address in brackets lacks its ]";
    case Authority::Problem::AfterCloseBracket:
        return "after ] comes :PORT or /TOPIC";
    case Authority::Problem::ManyColons:
        return "an IPv6 address goes in brackets, as in mqtt://[::1]/TOPIC";
    }
    return nullptr;
}

// [USER@]HOST[:PORT] into `address`; false, with why in `error`.
bool ReadAuthority(std::string_view authority, MqttAddress& address, std::string& error)
{
    if (!TakeUser(authority, address.user, error))
        return false;
    Authority split = SplitAuthority(authority);
    if (const char* problem = AuthorityProblem(split.problem)) {
        error = problem;
        return false;
    }
    address.host = std::move(split.host);
    if (address.host.empty()) {
        error = "no broker: the address is mqtt://[USER@]HOST[:PORT]/TOPIC";
        return false;
    }
    if (!split.port)
        return true;
    const auto number = ReadPort(*split.port, error);
    if (number)
        address.port = *number;
    return number.has_value();
}

// The library's set-up is not safe to run twice at once.
void LibraryInit()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

bool IsMqttAddress(std::string_view arg)
{
    const auto end = arg.find("://");
    return end != std::string_view::npos &&
           (SameLetters(arg.substr(0, end), "mqtt") || SameLetters(arg.substr(0, end), "mqtts"));
}

std::optional<MqttAddress> ReadMqttAddress(std::string_view arg, std::string& error)
{
    if (!IsMqttAddress(arg)) {
        error = "not an address, as mqtt://[USER@]HOST[:PORT]/TOPIC is";
        return std::nullopt;
    }
    const auto schemeEnd = arg.find("://");
    MqttAddress address;
    address.tls = schemeEnd == 5;
    address.port = address.tls ? 8883 : 1883;
    const std::string_view rest = arg.substr(schemeEnd + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        error = NoTopic;
        return std::nullopt;
    }
    address.filter = rest.substr(slash + 1);
    if (!ReadAuthority(rest.substr(0, slash), address, error))
        return std::nullopt;
    if (const char* problem = FilterProblem(address.filter)) {
        error = problem;
        return std::nullopt;
    }
    return address;
}

std::string WithoutPassword(std::string_view arg)
{
    const auto start = arg.find("://");
    if (start == std::string_view::npos)
        return std::string(arg);
    const std::string_view authority = arg.substr(start + 3, arg.find('/', start + 3) - (start + 3));
    const auto at = authority.rfind('@');
    const auto colon = authority.substr(0, at).find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos)
        return std::string(arg);
    const std::size_t from = start + 3 + colon + 1, to = start + 3 + at;
    return std::string(arg.substr(0, from)) + "***" + std::string(arg.substr(to));
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) {
        error = "cannot read the password in " + path + ": " + std::strerror(errno);
        return false;
    }
    password.clear();
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';)
        password += static_cast<char>(c);
    std::fclose(file);
    if (password.ends_with('\r'))
        password.pop_back();
    return true;
}

std::unique_ptr<MqttClient> MqttClient::Make(const MqttAddress& address, std::string& error)
{
    LibraryInit();
    auto client = std::unique_ptr<MqttClient>(new MqttClient(address));
    // No id and a clean session: the broker names us and keeps nothing when we go.
    client->client_ = mosquitto_new(nullptr, true, client.get());
    if (!client->client_) {
        error = "cannot make an MQTT client";
        return nullptr;
    }
    mosquitto_connect_callback_set(client->client_, &MqttClient::Connected);
    mosquitto_message_callback_set(client->client_, &MqttClient::Message);
    if (address.tls) {
        const int rc = mosquitto_int_option(client->client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = std::string("no TLS: ") + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    if (!address.user.empty())
        mosquitto_username_pw_set(client->client_, address.user.c_str(), nullptr);
    return client;
}

MqttClient::MqttClient(MqttAddress address) : address_(std::move(address)) {}

MqttClient::~MqttClient()
{
    if (client_)
        mosquitto_destroy(client_);
}

void MqttClient::SetPassword(const std::string& password)
{
    if (!address_.user.empty())
        mosquitto_username_pw_set(client_, address_.user.c_str(), password.c_str());
}

void MqttClient::SetHandlers(OnMessage onMessage, std::function<void(const std::string&)> notice)
{
    onMessage_ = std::move(onMessage);
    notice_ = std::move(notice);
}

int MqttClient::Fd() const
{
    if (lookup_)
        return lookup_->Fd();
    return connecting_ ? mosquitto_socket(client_) : -1;
}

bool MqttClient::WantsWrite() const { return connecting_ && mosquitto_want_write(client_); }

bool MqttClient::Readable() const
{
    pollfd p{mosquitto_socket(client_), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP));
}

void MqttClient::Connected(mosquitto*, void* self, int rc)
{
    auto& c = *static_cast<MqttClient*>(self);
    if (rc != 0) {
        c.refusal_ = mosquitto_connack_string(rc);
        return; // the library drops the connection, and Step finds it lost
    }
    c.retry_.Reset(); // connected: the next loss is tried again soon
    c.told_.clear();
    // A clean session: the subscription went with the last connection.
    mosquitto_subscribe(c.client_, nullptr, c.address_.filter.c_str(), 0);
    if (c.notice_)
        c.notice_("connected");
}

void MqttClient::Message(mosquitto*, void* self, const mosquitto_message* m)
{
    auto& c = *static_cast<MqttClient*>(self);
    if (!c.onMessage_ || !m->topic)
        return;
    const auto size = static_cast<std::size_t>(std::max(m->payloadlen, 0));
    const std::string_view payload(static_cast<const char*>(m->payload), m->payload ? size : 0);
    // Retained: what the broker kept, sent as we subscribe. On a topic never
    // heard from it is the latest reading. On one heard from it is a replay
    // after a reconnection when it is what the topic last said, or what the
    // broker last replayed (a live message reaches us with the flag cleared,
    // kept or not); a retained message that differs from both was published
    // while we were away.
    const std::size_t said = std::hash<std::string_view>{}(payload);
    const auto known = c.heard_.find(m->topic);
    if (m->retain && known != c.heard_.end() && (said == known->second.last || said == known->second.retained))
        return;
    if (known != c.heard_.end())
        known->second = {said, m->retain ? said : known->second.retained};
    else if (c.heard_.size() < MostHeard)
        c.heard_.emplace(m->topic, Heard{said, m->retain ? said : 0});
    c.onMessage_(m->topic, payload);
}

void MqttClient::Lost(double now, int rc, const std::string& why)
{
    connecting_ = false;
    mosquitto_disconnect(client_); // the socket closed, if the library left it open
    const std::string refusal = std::exchange(refusal_, {});
    // A name not found or a certificate not trusted is worth saying; a socket's end is not.
    const bool telling = rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_EAI;
    const std::string unreachable = !why.empty() ? "broker unreachable (" + why + ")"
                                    : telling    ? std::string("broker unreachable (") + mosquitto_strerror(rc) + ")"
                                                 : "broker unreachable";
    // Once a change: a broker away, then refusing us, is told both times;
    // a bare socket's end after a told reason (a TLS failure often ends so)
    // is no news.
    retry_.Failed(now);
    std::string news = (refusal.empty() ? unreachable : "broker refused us (" + refusal + ")") + "; trying again";
    if (news == told_ || (!told_.empty() && refusal.empty() && !telling && why.empty()))
        return;
    if (notice_)
        notice_(news);
    told_ = std::move(news);
}

// Whether the attempt may go on: true for a numeric address or a name that
// was just found; false while the lookup is under way or after it failed.
bool MqttClient::LookUp(double now)
{
    char numeric[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, address_.host.c_str(), numeric) == 1 ||
        ::inet_pton(AF_INET6, address_.host.c_str(), numeric) == 1)
        return true;
    if (!lookup_) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        lookup_ = std::make_unique<NameLookup>(address_.host, std::to_string(address_.port), hints, &::getaddrinfo);
        return false;
    }
    if (!lookup_->Answered())
        return false;
    std::vector<NameLookup::Address> found;
    const int code = lookup_->Result(found);
    lookup_.reset();
    if (code == 0)
        return true;
    Lost(now, MOSQ_ERR_EAI, "cannot look up " + address_.host + ": " + ::gai_strerror(code));
    return false;
}

int MqttClient::Step(double now, int mostPackets)
{
    if (!connecting_) {
        if (!retry_.IsDue(now))
            return retry_.MillisecondsLeft(now);
        if (!LookUp(now))
            return lookup_ ? 1000 : retry_.MillisecondsLeft(now);
        const int rc =
            triedOnce_ ? mosquitto_reconnect_async(client_)
                       : mosquitto_connect_async(client_, address_.host.c_str(), address_.port, KeepAliveSeconds);
        triedOnce_ = true;
        if (rc != MOSQ_ERR_SUCCESS) {
            Lost(now, rc);
            return retry_.MillisecondsLeft(now);
        }
        connecting_ = true;
    }
    int rc = MOSQ_ERR_SUCCESS;
    for (int i = 0; i < mostPackets && rc == MOSQ_ERR_SUCCESS && Readable(); ++i)
        rc = mosquitto_loop_read(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_))
        rc = mosquitto_loop_write(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(client_);
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) {
        Lost(now, rc);
        return retry_.MillisecondsLeft(now);
    }
    return 1000; // the keep-alive is looked after once a second
}

} // namespace curve::source
