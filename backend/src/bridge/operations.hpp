#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/json_forms.hpp"

namespace mervo {

class App;

// What became of one call from the page.
struct CallOutcome {
    enum class Kind { succeeded, unknownOperation, badArguments, failed };
    Kind kind = Kind::succeeded;
    // When succeeded. Its texts are well-formed UTF-8, except that a text
    // result is as the operation gave it: it goes to the page only through
    // CallResultText, which checks it once.
    Json result;
    std::string message;  // otherwise: the text the page's promise is rejected with
};

// One bound operation: decodes the JSON arguments (taking their texts out
// of them), runs, encodes the result.
using Operation = std::function<CallOutcome(App& app, Json& arguments)>;

// The operations the page may call, by name.
const std::map<std::string, Operation, std::less<>>& operationTable();

// Runs one operation by name with a JSON array of arguments, on the calling
// thread. Never throws: every failure is an outcome.
CallOutcome callOperation(App& app, std::string_view name, Json arguments);

}  // namespace mervo
