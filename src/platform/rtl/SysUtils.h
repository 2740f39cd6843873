#pragma once
// Text helpers and the exception hierarchy handlers raise.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

using String = std::string; // UTF-8 throughout
// Lines or names, one each: ( 'a' 'b' ) in a stored description.
using StringList = std::vector<String>;

class Exception : public std::exception {
public:
    explicit Exception(String message) : message_(std::move(message)) {}
    // A message that quotes outside text, the bytes [quoteStart, quoteStart + quoteLength).
    Exception(String message, std::size_t quoteStart, std::size_t quoteLength);

    const String& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Where the message quotes outside text (so a box can keep it apart); length 0: nowhere.
    std::size_t QuoteStart() const noexcept { return quoteStart_; }
    std::size_t QuoteLength() const noexcept { return quoteLength_; }

private:
    String message_;
    std::size_t quoteStart_ = 0, quoteLength_ = 0;
};

class EConvertError : public Exception {
    using Exception::Exception;
};

class EOutOfResources : public Exception {
    using Exception::Exception;
};

// A mistake in the program's own wiring (a class table, a missing clock),
// never in what the user or a file gave it.
class EProgrammingError : public Exception {
    using Exception::Exception;
};

// A stored description that cannot be read: a bad value, an unknown name.
class EReadError : public Exception {
    using Exception::Exception;
};

// Drops every leading and trailing character whose code is 32 or less.
// Safe on UTF-8: bytes of multi-byte sequences are all above 127.
String Trim(std::string_view text);

// Optional sign, decimal digits only, whole text consumed, fits in 32 bits;
// anything else raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

} // namespace vcl

namespace vcl {

// A file could not be written; the message names it and gives the system's reason.
class EFCreateError : public Exception {
    using Exception::Exception;
};

} // namespace vcl
