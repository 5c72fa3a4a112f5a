#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: the application object the rich-text
// classes need, and the fuzzer's bytes as text.
namespace quillarium::fuzz {

// Creates the one QGuiApplication of the process, on the offscreen
// platform unless another is asked for. Call from LLVMFuzzerInitialize.
void startGuiApplication();

// The bytes as UTF-8 (invalid sequences become U+FFFD, as Qt reads files).
QString utf8Text(const uint8_t* data, size_t size);
// The bytes as UTF-16 code units, lone surrogates and all (as text typed or
// pasted into a widget may be).
QString utf16Text(const uint8_t* data, size_t size);

// Ends the process as a finding, with a message, when `condition` is false.
void require(bool condition, const char* what, const QString& detail = QString());

} // namespace quillarium::fuzz
