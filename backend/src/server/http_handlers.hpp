#pragma once

#include <functional>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace mervo {

// An HTTP handler of the asset server, and a middleware that wraps one.
using HttpHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
using HttpMiddleware = std::function<HttpHandler(HttpHandler next)>;

}  // namespace mervo
