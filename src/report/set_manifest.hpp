// The manifest that names the files of one set: each file's SHA-256 in the format sha256sum
// checks, so a folder holding files of two plans tells on itself.
#pragma once

#include <nettle/sha2.h>

#include <string>
#include <string_view>

// The manifest's name in the path list folder; not a list's name, so `*.list` never takes it.
extern const char* const set_manifest_name;

// The SHA-256 of bytes, and of everything readable from fd, in lower-case hex; the latter is
// empty when a read failed (errno set).
std::string sha256_hex(std::string_view bytes);
std::string sha256_hex_of(int fd);
// The digest of what context has taken, in lower-case hex; the context starts afresh.
std::string sha256_hex_digest(sha256_ctx& context);
// One line of a manifest: "HEX  NAME\n", or for a name holding "\" or a line break the form
// sha256sum uses then: "\HEX  NAME\n" with those written "\\" and "\n".
std::string manifest_line(const std::string& hex, const std::string& name);
