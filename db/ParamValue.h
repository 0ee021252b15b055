#pragma once
// The value of a statement parameter, and the literal it is written as when the statement is sent.

#include <cstdint>
#include <string>
#include <string_view>

namespace db {

class Connection;

struct ParamValue {
    enum class Kind { Unset, Text, Integer, UnsignedInteger, Float, DateTime };
    Kind kind = Kind::Unset;
    std::string text;                   // Kind::Text, bytes as given
    std::int64_t integer = 0;           // Kind::Integer
    std::uint64_t unsignedInteger = 0;  // Kind::UnsignedInteger, for values above the signed range
    double number = 0;                  // Kind::Float and Kind::DateTime (days from 30 December 1899)

    void setText(std::string value);
    void copyText(std::string_view value);  // into the text's own room, kept from value to value
    void setInteger(std::int64_t value);
    void setUnsignedInteger(std::uint64_t value);
    void setFloat(double value);
    void setDateTime(double value);
    void clear();  // never given a value: sent as NULL
};

// Appends the literal of the value: 'escaped text', 42, 12.5, '2010-05-01 08:30:15' or NULL.
// Text is escaped for the connection's link, with its byte length, so NUL bytes survive.
void appendLiteral(std::string& out, const ParamValue& value, const Connection& connection);
// The same for a value that is no text, whose literal needs no link: a text's literal throws
// std::logic_error here.
void appendPlainLiteral(std::string& out, const ParamValue& value);

}  // namespace db
