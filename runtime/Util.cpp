/*
 * Provides helpers for script value conversion, random draws, identifiers, MD5 digests, file
 * access, platform paths, logging and colour parsing. The Util methods are mostly fronts over the
 * unnamed namespace: Int and Long meet in ToInteger, the md5 methods and Md5Stream share StartMd5
 * and FinishMd5, and GetFileText reads raw bytes before decoding them by their order mark.
 * Conversions and file methods report failure by throwing, while md5file logs a read error and
 * HexToColor falls back to white. The random engine is kept between calls, one per thread; paths
 * are worked out from vanta::App() on each call.
 */
#include "runtime/Util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"

namespace LuaFramework {
namespace fs = std::filesystem;

namespace {

// ---- conversions -------------------------------------------------------------------------------

std::string_view Trim(std::string_view text) {
    // The result is a view into the caller's text, so that text must outlive it. Text of nothing
    // but blanks gives an empty view, which both parsers below reject.
    constexpr std::string_view space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::int64_t ParseIntegerText(std::string_view what, const std::string& text) {
    std::string_view digits = Trim(text);
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string(what) + ": \"" + text + "\" is outside the 64-bit range");
    }
    // The end check makes the whole text count: "12x" parses as 12 but stops before the x, so it
    // is refused.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument(std::string(what) + ": \"" + text + "\" is not an integer");
    }
    return value;
}

double ParseNumberText(std::string_view what, const std::string& text) {
    std::string_view digits = Trim(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    // from_chars ignores the locale, so the decimal separator is a point whatever the user's
    // region.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string(what) + ": \"" + text + "\" is outside the number range");
    }
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument(std::string(what) + ": \"" + text + "\" is not a number");
    }
    return value;
}

// Rounds to the nearest integer, halves to even, and checks that low <= result < highExclusive.
std::int64_t RoundToRange(std::string_view what, double value, double low, double highExclusive) {
    // The default floating-point environment rounds to nearest with ties to even.
    double rounded = std::nearbyint(value);
    // Written as a negated "in range" test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(rounded >= low && rounded < highExclusive)) {
        throw std::out_of_range(std::string(what) + ": " + std::to_string(value) + " is outside the target range");
    }
    // The range check has to come first, because casting a double that does not fit the integer
    // type is undefined behaviour.
    return static_cast<std::int64_t>(rounded);
}

// Shared by Int and Long. Integers are taken as they are, doubles are rounded and text must spell
// an integer; a value holding none of these leaves the result at 0.
std::int64_t ToInteger(std::string_view what, const ScriptValue& value, std::int64_t low, std::int64_t high) {
    // The 64-bit limits as exact doubles: -2^63 fits, 2^63 is the first value that does not.
    const double lowD = static_cast<double>(low);
    // The bound is exclusive and tested after rounding. For a 32-bit target it is 2147483648.0, so
    // 2147483647.4 rounds down and fits, while 2147483647.5 rounds to the even 2147483648 and
    // throws.
    const double highExclusiveD = high == std::numeric_limits<std::int64_t>::max()
                                      ? 9223372036854775808.0
                                      : static_cast<double>(high) + 1.0;
    std::int64_t result = 0;
    if (auto* integer = std::get_if<std::int64_t>(&value)) {
        result = *integer;
    } else if (auto* number = std::get_if<double>(&value)) {
        result = RoundToRange(what, *number, lowD, highExclusiveD);
    } else if (auto* text = std::get_if<std::string>(&value)) {
        result = ParseIntegerText(what, *text);
    }
    // Doubles were already checked while rounding; this test is what holds integers and parsed
    // text to a target narrower than 64 bits.
    if (result < low || result > high) {
        throw std::out_of_range(std::string(what) + ": " + std::to_string(result) + " is outside the target range");
    }
    return result;
}

// ---- random ------------------------------------------------------------------------------------

std::mt19937_64& RandomEngine() {
    // Built and seeded on a thread's first draw. Each thread owns its engine, so draws need no
    // lock.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return engine;
}

// ---- digests -----------------------------------------------------------------------------------

struct DigestContextFree {
    // Held in a unique_ptr, the context is freed on every way out, including the throws between
    // start and finish.
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct FileClose {
    // unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Large enough that a read is one system call per MiB, small enough to sit on any phone.
constexpr std::size_t kDigestChunkBytes = 1 << 20;

std::string LowerHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, so the byte 0xA7 becomes "a7".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

DigestContext StartMd5() {
    DigestContext context(EVP_MD_CTX_new());
    // The start can fail even with memory to spare, since an OpenSSL set-up may refuse MD5; hence
    // the check on both calls.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    return context;
}

std::string FinishMd5(EVP_MD_CTX* context) {
    // The buffer has room for OpenSSL's largest digest; length comes back as 16 for MD5, which
    // makes 32 hex digits. The context takes no more data after the final step.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) throw std::runtime_error("MD5 final step failed");
    return LowerHex(digest, length);
}

// Takes an errno number, while the overload below takes a named condition. Both throw a
// filesystem_error that carries the path, and noreturn lets callers go on without a dead return.
[[noreturn]] void ThrowFileError(std::string_view what, const fs::path& path, int errorNumber) {
    throw fs::filesystem_error(std::string(what), path, std::error_code(errorNumber, std::generic_category()));
}

[[noreturn]] void ThrowFileError(std::string_view what, const fs::path& path, std::errc code) {
    throw fs::filesystem_error(std::string(what), path, std::make_error_code(code));
}

FileHandle OpenForReading(std::string_view what, const fs::path& path) {
    std::error_code ec;
    // Tested up front because on POSIX systems fopen can open a folder for reading and fail only
    // at the first read. With the error code overload a missing path simply gives false, and fopen
    // then reports the reason.
    if (fs::is_directory(path, ec)) ThrowFileError(what, path, std::errc::is_a_directory);
    // Cleared so that a nonzero value after a failed open comes from the open itself; if none is
    // set, "no such file" is reported.
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) ThrowFileError(what, path, errno ? errno : static_cast<int>(std::errc::no_such_file_or_directory));
    return file;
}

std::string ReadAll(std::string_view what, const fs::path& path) {
    FileHandle file = OpenForReading(what, path);
    std::string bytes;
    std::array<char, 64 * 1024> chunk;
    while (true) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.append(chunk.data(), got);
        // A short read means either the end or an error, and ferror tells them apart. A file that
        // exactly fills its last chunk takes one more read, which returns 0 bytes.
        if (got < chunk.size()) {
            if (std::ferror(file.get())) ThrowFileError(what, path, errno ? errno : EIO);
            break;
        }
    }
    return bytes;
}

// ---- text decoding -----------------------------------------------------------------------------

void AppendUtf8(std::string& out, char32_t code) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so they become the
    // replacement character, which then takes the three-byte branch.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unit = [&](std::size_t i) -> char32_t {
        // Going through unsigned char keeps bytes from 0x80 up from turning negative and spoiling
        // the shifts.
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t code = unit(i);
        // The size test asks for a whole second unit, so a high surrogate at the very end is never
        // paired with bytes past the text.
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. The extra step skips the low half; without a match, the next unit is
                // decoded on its own.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, code);  // an unpaired surrogate becomes U+FFFD
    }
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // a dangling odd byte
    return out;
}

std::string Utf32ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        char32_t code = 0;
        for (int k = 0; k < 4; ++k) {
            // Picks the most significant byte first in either order, so the shift below builds the
            // value the same way for both.
            auto byte = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            code = (code << 8) | byte;
        }
        AppendUtf8(out, code);
    }
    // One to three leftover bytes give a single replacement character.
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string DecodeByOrderMark(std::string bytes) {
    // substr cuts at the end of the text, so a file shorter than a mark just fails to match
    // instead of throwing.
    auto startsWith = [&](std::string_view mark) { return std::string_view(bytes).substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // UTF-32 LE must be tested before UTF-16 LE: its mark begins with the same two bytes.
    if (startsWith("\xFF\xFE\x00\x00"sv)) return Utf32ToUtf8(std::string_view(bytes).substr(4), false);
    if (startsWith("\x00\x00\xFE\xFF"sv)) return Utf32ToUtf8(std::string_view(bytes).substr(4), true);
    if (startsWith("\xEF\xBB\xBF"sv)) return bytes.substr(3);
    if (startsWith("\xFF\xFE"sv)) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    if (startsWith("\xFE\xFF"sv)) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    // Without a mark the bytes pass through unchanged and unchecked, so invalid UTF-8 stays as it
    // was.
    return bytes;
}

bool IsHexColorText(std::string_view hex) {
    // The texts of "^#?(?:[0-9a-fA-F]{3,4}){1,2}$": an optional "#", then 3, 4, 6, 7 or 8 digits.
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    const std::size_t count = hex.size();
    if (count < 3 || count > 8 || count == 5) return false;
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold.
    return std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string WithTrailingSlash(const fs::path& folder) { return folder.generic_string() + "/"; }

}  // namespace

// ---- conversions -------------------------------------------------------------------------------

std::int32_t Util::Int(const ScriptValue& value) {
    // The cast loses nothing, since ToInteger has already held the result to the 32-bit limits.
    return static_cast<std::int32_t>(ToInteger("Int", value, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t Util::Long(const ScriptValue& value) {
    return ToInteger("Long", value, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

float Util::Float(const ScriptValue& value) {
    double number = 0;
    if (auto* integer = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*integer);
    } else if (auto* real = std::get_if<double>(&value)) {
        number = *real;
    } else if (auto* text = std::get_if<std::string>(&value)) {
        number = ParseNumberText("Float", *text);
    }
    // Only finite values can be too large here; infinities and NaN go on and are returned as they
    // are.
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
        throw std::out_of_range("Float: " + std::to_string(number) + " is outside the float range");
    }
    const double single = static_cast<float>(number);
    if (!std::isfinite(single)) return static_cast<float>(single);
    // Keeps two decimals, with exact halves going to the even neighbour: 0.125 gives 12.5, then
    // 12, then 0.12, while 0.375 gives 37.5, then 38, then 0.38.
    return static_cast<float>(std::nearbyint(single * 100.0) / 100.0);
}

// ---- random numbers and identifiers ------------------------------------------------------------

int Util::RandomInt(int min, int max) {
    // The distribution needs its low bound not above its high one, so an empty or reversed range
    // answers min without a draw.
    if (max <= min) return min;
    // Both bounds of the distribution are inclusive, so 1 is taken off to keep max out:
    // RandomInt(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<std::int64_t> draw(min, static_cast<std::int64_t>(max) - 1);
    return static_cast<int>(draw(RandomEngine()));
}

float Util::Random(float min, float max) {
    // An integer grid over [0, 2^24] reaches both ends exactly, unlike a half-open real draw.
    constexpr std::uint32_t steps = 1u << 24;
    std::uniform_int_distribution<std::uint32_t> draw(0, steps);
    const double t = static_cast<double>(draw(RandomEngine())) / steps;
    // The difference is taken in double, so a span wider than the largest float does not overflow.
    // Draw 0 gives min, draw 2^24 gives max and 2^23 the midpoint.
    return static_cast<float>(static_cast<double>(min) + (static_cast<double>(max) - min) * t);
}

std::string Util::Uid(std::string_view uid) {
    auto last = uid.rfind('_');
    if (last == std::string_view::npos) return std::string(uid);
    // Keeps what follows the last underscore: "a_12_7" gives "7", "a_" gives an empty text, and a
    // text with no underscore came back whole above.
    return std::string(uid.substr(last + 1));
}

std::string Util::GUID() {
    std::random_device device;
    std::array<unsigned char, 16> bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each word from the random device fills four bytes; the per-thread engine is not used for
        // identifiers.
        std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = LowerHex(bytes.data(), bytes.size());
    // Cuts 32 digits into groups of 8, 4, 4, 4 and 12. Byte 6 starts the third group, which
    // therefore begins with 4, and byte 8 starts the fourth, which begins with 8, 9, a or b.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// ---- time and digests --------------------------------------------------------------------------

std::string Util::GetTimeString() { return TimeStringAt(std::chrono::system_clock::now()); }

std::string Util::TimeStringAt(std::chrono::system_clock::time_point moment) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // A tick is 100 nanoseconds, so 10,000 make a millisecond. Moments at or before the epoch
    // answer "0".
    const std::int64_t ticks = std::chrono::duration_cast<Ticks>(moment.time_since_epoch()).count();
    if (ticks <= 0) return "0";
    // Integer ticks keep the rounding exact; today's tick count no longer fits a double's mantissa.
    std::int64_t milliseconds = ticks / 10'000;
    const std::int64_t rest = ticks % 10'000;
    // 25,000 ticks lie halfway between 2 and 3 and stay at 2; 35,000 lie between 3 and 4 and go up
    // to 4.
    if (rest > 5'000 || (rest == 5'000 && milliseconds % 2 != 0)) ++milliseconds;  // halves to even
    return std::to_string(milliseconds);
}

struct Md5Stream::Impl {
    // The digest is started as part of construction, so a stream either exists ready for data or
    // its constructor throws.
    DigestContext context = StartMd5();
};

Md5Stream::Md5Stream() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type and can be destroyed.
Md5Stream::~Md5Stream() = default;
// A move leaves the source with an empty impl_, which Update and Hex dereference without a test;
// afterwards the source may only be destroyed or assigned to.
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(impl_->context.get(), data, size) != 1) throw std::runtime_error("MD5 update failed");
}

std::string Md5Stream::Hex() const {
    // Finishing ends a context, so the final step runs on a copy. The stream itself can take more
    // data afterwards, and Hex can be called again for a running digest.
    DigestContext copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), impl_->context.get()) != 1) throw std::runtime_error("MD5 copy failed");
    return FinishMd5(copy.get());
}

std::string Util::md5(std::string_view source) {
    DigestContext context = StartMd5();
    if (EVP_DigestUpdate(context.get(), source.data(), source.size()) != 1) {
        throw std::runtime_error("MD5 update failed");
    }
    return FinishMd5(context.get());
}

// Reads in chunks, so memory use does not grow with the file. An empty result means that reading
// or hashing failed; an empty file still gives a full digest.
std::string Util::md5file(const fs::path& file) {
    FileHandle handle = OpenForReading("md5file", file);  // open failures reach the caller
    try {
        DigestContext context = StartMd5();
        std::vector<unsigned char> chunk(kDigestChunkBytes);
        while (true) {
            std::size_t got = std::fread(chunk.data(), 1, chunk.size(), handle.get());
            if (got > 0 && EVP_DigestUpdate(context.get(), chunk.data(), got) != 1) {
                throw std::runtime_error("MD5 update failed");
            }
            if (got < chunk.size()) {
                // Thrown only to reach the handler below, which logs it and returns the empty
                // text.
                if (std::ferror(handle.get())) {
                    throw std::system_error(errno ? errno : EIO, std::generic_category(), "read failed");
                }
                break;
            }
        }
        return FinishMd5(context.get());
    } catch (const std::exception& error) {
        vanta::Log::Info(std::string("md5file() fail, error:") + error.what());
        return {};
    }
}

// ---- files and folders -------------------------------------------------------------------------

bool Util::HaveDirectory(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec);
}

void Util::DeleteDirectory(const fs::path& dir, bool recursive) {
    std::error_code ec;
    // Looks at the name itself without following a link, which is what lets the test below tell a
    // link from a real folder.
    auto status = fs::symlink_status(dir, ec);
    if (!fs::exists(status)) ThrowFileError("DeleteDirectory", dir, std::errc::no_such_file_or_directory);
    // A link to a folder counts as the folder's name: removing it drops the link, never its target.
    if (!fs::is_directory(status) && !(fs::is_symlink(status) && fs::is_directory(dir, ec))) {
        ThrowFileError("DeleteDirectory", dir, std::errc::not_a_directory);
    }
    if (recursive) {
        fs::remove_all(dir);
    } else {
        fs::remove(dir);  // throws "directory not empty" for a folder with entries
    }
}

void Util::DeleteFile(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    // A file that is not there counts as already deleted, unlike DeleteDirectory, which throws.
    if (!fs::exists(status)) return;
    // fs::remove would also take an empty folder, so folders are refused here. A link to a folder
    // is not one by this status, and only the link goes.
    if (fs::is_directory(status)) ThrowFileError("DeleteFile", path, std::errc::is_a_directory);
    fs::remove(path);
}

std::string Util::GetFileText(const fs::path& path) { return DecodeByOrderMark(ReadAll("GetFileText", path)); }

void Util::WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // Views the same memory as characters without copying, so both overloads share one write path.
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Util::WriteBytes(const fs::path& path, std::string_view bytes) {
    vanta::WriteFileAtomically(path, bytes, "WriteBytes");
}

// ---- platform ----------------------------------------------------------------------------------

std::string Util::DataPath() {
    const auto& app = vanta::App();
    return WithTrailingSlash(app.IsMobile() ? app.persistentDataPath : app.streamingAssetsPath);
}

std::string Util::GetRelativePath() {
    const auto& app = vanta::App();
    if (IsEditor()) {
        std::string cwd = fs::current_path().string();
        // Backslashes are not URL separators, so a Windows working directory is turned to forward
        // slashes.
        std::replace(cwd.begin(), cwd.end(), '\\', '/');
        return "file://" + cwd + "/Assets/" + WithTrailingSlash(app.streamingAssetsPath);
    }
    if (IsMobile()) return "file:///" + DataPath();
    return "file://" + WithTrailingSlash(app.streamingAssetsPath);
}

std::string Util::AppContentPath() {
    const std::string installed = vanta::App().dataPath.generic_string();
    if (IsIOS()) return installed + "/Raw/";
    // In a jar address the part before the exclamation mark names the archive and the rest is the
    // path inside it.
    if (IsAndroid()) return "jar:file://" + installed + "!/assets/";
    return installed + "/";
}

// Answers 0 when nothing is amiss and -1 when the folder is missing, empty or unreadable, or lacks
// files.txt. Outside the editor it answers 0 without touching the disk.
int Util::CheckRuntimeFile() {
    if (!IsEditor()) return 0;
    const fs::path streaming = vanta::App().dataPath / "StreamingAssets";
    std::error_code ec;
    // is_empty answers false when it fails, so the error code is tested after it to catch a folder
    // that cannot be listed.
    if (!fs::is_directory(streaming, ec) || fs::is_empty(streaming, ec) || ec) return -1;
    if (!fs::exists(streaming / "files.txt", ec)) return -1;
    return 0;
}

bool Util::IsMobile() { return vanta::App().IsMobile(); }
bool Util::IsAndroid() { return vanta::App().platform == vanta::PlatformKind::Android; }
bool Util::IsIOS() { return vanta::App().platform == vanta::PlatformKind::IOS; }
bool Util::IsEditor() { return vanta::App().platform == vanta::PlatformKind::Editor; }

// ---- logging -----------------------------------------------------------------------------------

void Util::Log(std::string_view str) { vanta::Log::Info(str); }

void Util::Log(std::string_view str, std::string_view col) {
    std::string line;
    // The 16 is the fixed text: 7 characters before the colour, 1 after it and 8 for the closing
    // tag.
    line.reserve(str.size() + col.size() + 16);
    line.append("<color=").append(col).append(">").append(str).append("</color>");
    vanta::Log::Info(line);
}

void Util::LogWarning(std::string_view str) { vanta::Log::Warning(str); }
void Util::LogError(std::string_view str) { vanta::Log::Error(str); }

// ---- colours -----------------------------------------------------------------------------------

vanta::Color Util::HexToColor(std::string_view hex) {
    // Passing this test guarantees hex digits in an accepted count, so the parsing below needs no
    // error handling.
    if (!IsHexColorText(hex)) return vanta::Color::white();

    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    std::string pairs;
    if (digits.size() < 6) {
        // Short forms: each of the first three digits stands for a doubled pair.
        for (std::size_t i = 0; i < 3; ++i) pairs.append(2, digits[i]);
    } else {
        // A seventh or eighth digit is dropped, and so is the fourth of a short form: the result
        // is opaque whatever the text says about alpha.
        pairs = std::string(digits.substr(0, 6));
    }
    auto channel = [&](std::size_t at) {
        unsigned value = 0;
        // Reads two digits as one byte: "#f80" became "ff8800", so the channels are 255, 136 and
        // 0, or 1.0, about 0.533 and 0.0.
        std::from_chars(pairs.data() + at, pairs.data() + at + 2, value, 16);
        return static_cast<float>(value) / 255.0f;
    };
    return {channel(0), channel(2), channel(4), 1.0f};
}

}  // namespace LuaFramework
