// A JSON writer for one document, with base64 and UTF-8 checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(const unsigned char *p, size_t n);

std::string base64(const std::vector<unsigned char> &bytes);

// Builds an object member by member; nested objects and arrays by open
// and close. Strings are escaped; bytes that are not UTF-8 are written as
// the code points of their values, so that the document stays valid.
class json_writer {
public:
    json_writer &key(const std::string &k);
    json_writer &value(const std::string &s);
    json_writer &value(const char *s) { return value(std::string(s)); }
    json_writer &value(uint64_t n);
    json_writer &value(int n);
    json_writer &value(bool b);
    json_writer &null();
    json_writer &open(char bracket);  // '{' or '['
    json_writer &close(char bracket);

    template <class T>
    json_writer &member(const std::string &k, const T &v)
    {
        return key(k).value(v);
    }

    const std::string &text() const { return out_; }

private:
    void separate();
    std::string out_;
    bool first_ = true;  // nothing yet in the innermost object or array
    bool after_key_ = false;
};
