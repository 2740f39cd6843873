#pragma once
// A subscription on an MQTT broker, driven from the source's own poll loop:
// the socket is ours to wait on, so a stop wakes the loop at once. Lost or
// refused, it connects again after growing pauses and subscribes again (the
// session is clean: the broker keeps nothing for us between connections).
// Addresses: mqtt://[USER@]HOST[:PORT]/TOPIC-FILTER, mqtts:// for TLS
// verified against the system's certificate authorities.
#include "Backoff.h"
#include "NameLookup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct mosquitto;
struct mosquitto_message;

namespace curve::source {

struct MqttAddress {
    bool tls = false;
    std::string user; // empty: none
    std::string host; // a name or a numeric address, without brackets
    std::uint16_t port = 0;
    std::string filter; // the topic filter, + and # as wildcards
};

// Whether `arg` names an MQTT broker (mqtt:// or mqtts://, any case).
bool IsMqttAddress(std::string_view arg);

// "mqtt://broker/lab/#", "mqtts://me@broker:8884/+/t1"; nothing, with why in
// `error`, for anything else. A password in the address is refused: the
// command line shows in the process list.
std::optional<MqttAddress> ReadMqttAddress(std::string_view arg, std::string& error);

// `arg` fit to show: a password in it (refused, but shown in the error) is
// given as ***.
std::string WithoutPassword(std::string_view arg);

// The first line of `path` (without its line end) into `password`; false,
// with why in `error`, when it cannot be read.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

class MqttClient {
public:
    // The pause before connecting again grows from the first to the most.
    static constexpr double FirstPause = 0.25;
    static constexpr double MostPause = 4;

    using OnMessage = std::function<void(std::string_view topic, std::string_view payload)>;
    static std::unique_ptr<MqttClient> Make(const MqttAddress& address, std::string& error);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    bool HasUser() const { return !address_.user.empty(); }
    // Used with the address's user; set before the first Step.
    void SetPassword(const std::string& password);
    // `notice` takes a line about the connection ("connected"), said once a change.
    void SetHandlers(OnMessage onMessage, std::function<void(const std::string&)> notice);

    // What to wait on: a name's lookup, the socket, or nothing (-1) during a
    // pause; and whether the wait is for writing too.
    int Fd() const;
    bool WantsWrite() const;
    // Does what is due at `now`: connects when the pause is over, reads what
    // waits (at most `mostPackets`, calling OnMessage for each), writes, keeps
    // the connection alive. Returns how long until it next needs a turn
    // without news on the socket, in milliseconds.
    int Step(double now, int mostPackets);

private:
    explicit MqttClient(MqttAddress address);
    static void Connected(mosquitto*, void* self, int rc);
    static void Disconnected(mosquitto*, void* self, int rc);
    static void Message(mosquitto*, void* self, const mosquitto_message* m);
    void Lost(double now, int rc, const std::string& why = {});
    bool LookUp(double now);
    bool Readable() const;

    MqttAddress address_;
    mosquitto* client_ = nullptr;
    // A host name is looked up on a thread of its own before each attempt,
    // so a resolver that does not answer holds neither the loop nor a stop;
    // the library looks it up again once it answered.
    std::unique_ptr<NameLookup> lookup_;
    OnMessage onMessage_;
    // Topics that gave a message in this run, with hashes of the last
    // payload and of the last retained one: a retained message repeating
    // either is the broker replaying it as we subscribe again, not a new
    // reading. As many as become curves (the first come); later ones are
    // dropped anyway.
    static constexpr std::size_t MostHeard = 1024;
    struct Heard {
        std::size_t last = 0, retained = 0;
    };
    std::unordered_map<std::string, Heard> heard_;
    std::function<void(const std::string&)> notice_;
    bool connecting_ = false;      // a connection under way or made
    bool triedOnce_ = false;       // after which the library knows where to
    std::string told_;             // the last failure told, since the last connection
    std::string refusal_;          // the broker's reason, when it refused us
    Backoff retry_{FirstPause, MostPause};
};

} // namespace curve::source
