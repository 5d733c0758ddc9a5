#include "json.hpp"

#include <cstdio>

bool is_utf8(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string base64(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        size_t n = bytes.size() - i;
        if (n > 1)
            v |= uint32_t{bytes[i + 1]} << 8;
        if (n > 2)
            v |= bytes[i + 2];
        out += digits[v >> 18];
        out += digits[v >> 12 & 63];
        out += n > 1 ? digits[v >> 6 & 63] : '=';
        out += n > 2 ? digits[v & 63] : '=';
    }
    return out;
}

void json_writer::separate()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_)
        out_ += ", ";
    first_ = false;
}

json_writer &json_writer::key(const std::string &k)
{
    value(k);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

json_writer &json_writer::value(const std::string &s)
{
    separate();
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const bool utf8 = is_utf8(p, s.size());
    out_ += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = p[i];
        char buf[8];
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c == '\n') {
            out_ += "\\n";
        } else if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ += buf;
        } else {
            out_ += static_cast<char>(c);
        }
    }
    out_ += '"';
    return *this;
}

json_writer &json_writer::value(uint64_t n)
{
    separate();
    out_ += std::to_string(n);
    return *this;
}

json_writer &json_writer::value(int n)
{
    separate();
    out_ += std::to_string(n);
    return *this;
}

json_writer &json_writer::value(bool b)
{
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

json_writer &json_writer::null()
{
    separate();
    out_ += "null";
    return *this;
}

json_writer &json_writer::open(char bracket)
{
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
}

json_writer &json_writer::close(char bracket)
{
    out_ += bracket == '{' ? '}' : ']';
    first_ = false;
    return *this;
}
