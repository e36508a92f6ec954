/*
 * Checks CsvReader through readAll, which drains a whole text into either its records or one error
 * message. One table holds texts that must be read, with line breaks, quoting and blank lines in
 * many forms. The other holds malformed texts and the exact message for each, position included.
 */
#include <gtest/gtest.h>

#include "import/csv_reader.hpp"

namespace mervo {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Every record of the text, or the reader's error message.
std::variant<Records, std::string> readAll(std::string text) {
    // The reader takes over the text, then next() has three outcomes: an error, false at the end,
    // or true with a record waiting in fields().
    CsvReader reader(std::move(text));
    Records records;
    while (true) {
        auto more = reader.next();
        // One error discards the records read before it, so a caller sees all of them or none.
        if (!more) return more.error().message();
        if (!*more) return records;
        // The fields are copied into strings here, before next() moves the reader to another
        // record.
        records.emplace_back(reader.fields().begin(), reader.fields().end());
    }
}

TEST(CsvReader, ReadsRecords) {
    struct Case {
        const char* name;
        std::string text;
        Records records;
    };
    for (const Case& c : {
             // A line with nothing on it is no record, but a single space or comma makes one.
             // Inside quotes a doubled quote stands for one, and CRLF is stored as LF; a CR
             // without LF is kept as text, except at the very end of the input.
             Case{"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
             Case{"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
             Case{"no final line break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
             Case{"CR ending the text", "a,b\r", {{"a", "b"}}},
             Case{"empty lines skipped", "\n\na,b\n\r\n\nc,d\n\n", {{"a", "b"}, {"c", "d"}}},
             Case{"spaces belong to fields", " a , b \n  ,\t\n", {{" a ", " b "}, {"  ", "\t"}}},
             Case{"empty fields", ",\na,\n,b", {{"", ""}, {"a", ""}, {"", "b"}}},
             Case{"quoted separators and quotes",
                  "\"x,y\",\"say \"\"hi\"\"\",\"\"\"\"\n",
                  {{"x,y", "say \"hi\"", "\""}}},
             Case{"quoted line breaks become LF", "\"l1\nl2\",\"l3\r\nl4\"\r\nz,z", {{"l1\nl2", "l3\nl4"}, {"z", "z"}}},
             Case{"empty quoted field", "\"\",\"\"\n", {{"", ""}}},
             Case{"lone CR is text", "a\rb,\"c\rd\"\n", {{"a\rb", "c\rd"}}},
             Case{"a line of one space is a record", "a\n \n", {{"a"}, {" "}}},
             Case{"nothing", "", {}},
             Case{"only empty lines", "\n\r\n\n", {}},
         }) {
        auto read = readAll(c.text);
        // The streamed text is evaluated only when the check fails, which is when the variant does
        // hold a message.
        ASSERT_TRUE(std::holds_alternative<Records>(read)) << c.name << ": " << std::get<std::string>(read);
        EXPECT_EQ(std::get<Records>(read), c.records) << c.name;
    }
}

TEST(CsvReader, RejectsMalformedTextNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    for (const Case& c : {
             Case{"bare quote", "a,b\"c\n", "CSV error on line 1, column 4: bare \" in an unquoted field"},
             Case{"text after the closing quote", "x,y\n\"a\"b,c\n",
                  "CSV error on line 2, column 4: text after the closing \" of a quoted field"},
             Case{"space after the closing quote", "\"a\" ,b\n",
                  "CSV error on line 1, column 4: text after the closing \" of a quoted field"},
             Case{"never closed", "a,b\nc,\"d\ne,f\n", "CSV error on line 2, column 3: quoted field is never closed"},
             Case{"a lone quote", "\"", "CSV error on line 1, column 1: quoted field is never closed"},
             Case{"a field too few", "a,b\nc\n", "CSV error on line 2: wrong number of fields (1, expected 2)"},
             Case{"a field too many", "a,b\n\nc,d,e\n", "CSV error on line 3: wrong number of fields (3, expected 2)"},
             Case{"lines counted inside quoted fields", "\"a\nb\",c\nd\"\n",
                  "CSV error on line 3, column 2: bare \" in an unquoted field"},
         }) {
        auto read = readAll(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
        EXPECT_EQ(std::get<std::string>(read), c.message) << c.name;
    }
}

}  // namespace
}  // namespace mervo
