#pragma once
// Comma-separated text into records of fields. Quoted fields may hold commas, line breaks and
// doubled quotes; a record ends at a carriage return (with or without the line feed after it),
// while a line feed on its own stays inside the field.
#include <string>
#include <string_view>
#include <vector>

namespace D3GM_Utils {

class CSV {
public:
    using Record = std::vector<std::string>;

    CSV() = delete;

    // The records in text order; the empty text gives no records. (A script's nil never gets
    // here: the binding answers it with nil.)
    static std::vector<Record> Decode(std::string_view text);
};

}  // namespace D3GM_Utils
