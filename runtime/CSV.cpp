/*
 * Splits the text in one pass, a character at a time, steered by two flags: whether it is inside
 * quotes and whether the current field may still open with one. Characters gather in a field,
 * fields in a record and records in the result.
 */
#include "runtime/CSV.h"

namespace D3GM_Utils {

std::vector<CSV::Record> CSV::Decode(std::string_view text) {
    constexpr char quote = '"';
    std::vector<Record> records;
    Record record;
    std::string field;
    bool atFieldStart = true;
    bool inQuotes = false;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c != quote) {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == quote) {
                field += quote;
                ++i;
            } else {
                // Text after the closing quote still joins the field, so "a"b gives ab; once
                // unquoted text has begun, a later quote is kept as a plain character.
                inQuotes = false;  // at-field-start stays as it was
            }
        } else if (c == '\r') {
            if (!field.empty() || atFieldStart) record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            atFieldStart = true;
        } else if (c == quote && atFieldStart) {
            inQuotes = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            atFieldStart = true;
        } else {
            field += c;
            atFieldStart = false;
        }
    }

    // A trailing comma leaves an empty last field; a trailing line break leaves nothing.
    if (!field.empty() || (atFieldStart && !record.empty())) record.push_back(std::move(field));
    if (!record.empty()) records.push_back(std::move(record));
    return records;
}

}  // namespace D3GM_Utils
