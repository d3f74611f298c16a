// Feeds arbitrary bytes to the section passport reader as the contents of a passport file.
//
// Besides the sanitizers' checks it asserts what the program relies on: a file is either
// refused with a reason and a line inside it, or read whole, and a passport that was read
// writes back to a text that reads as the same passport.

#include "passport/PassportFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_passport: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto result = passport::Read(bytes);
    if (const auto* error = std::get_if<passport::ReadError>(&result)) {
        const qsizetype lines = bytes.count('\n') + 1;
        if (error->reason.isEmpty())
            fail("a refusal without a reason");
        if (error->line < 1 || error->line > lines)
            fail("a refusal names a line outside the file");
        return 0;
    }
    const SectionPassport& p = std::get<SectionPassport>(result);
    const auto again = passport::Read(passport::Write(p));
    if (!std::holds_alternative<SectionPassport>(again) || std::get<SectionPassport>(again) != p)
        fail("a passport read does not read back the same after writing");
    return 0;
}
