#pragma once

#include <functional>
#include <map>
#include <memory>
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

class LibrarySaveTurn;

// The page's calls as the server makes them: all it needs of the
// application behind them.
class CallDispatcher {
public:
    explicit CallDispatcher(App& app) : app_(&app) {}

    // A call whose head has arrived. It holds the call's place in line from
    // then until it runs, however long its arguments take to arrive: of
    // overlapping library saves, the one asked for last wins. Made and run
    // on one thread.
    class Call {
    public:
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // Runs the operation (see callOperation).
        CallOutcome run(Json arguments);

    private:
        friend class CallDispatcher;
        Call(App& app, std::string_view name);

        App& app_;
        std::string name_;
        std::unique_ptr<LibrarySaveTurn> saveTurn_;
    };

    Call begin(std::string_view name) const { return Call(*app_, name); }

private:
    App* app_;
};

}  // namespace mervo
