/*
 * Calls the offline store's operations by name, with JSON arguments, and checks the JSON or the
 * error that comes back. All calls share one folder, so their order matters: the empty answers
 * come first, then a library and a song are added and the same questions are asked again.
 */
#include <gtest/gtest.h>

#include "bridge/operations.hpp"
#include "offline/audio_folder.hpp"

namespace mervo {
namespace {

// What the page receives from the offline store's operations.
TEST(OfflineOperations, AnswerThePageInTheirJsonForms) {
    testing::AudioFolder folder;
    auto call = [&](const char* name, Json arguments) { return callOperation(folder.app(), name, arguments); };

    // An empty list must arrive as [] and not as null, which compares unequal here.
    EXPECT_EQ(call("Downloaded", Json::array()).result, Json::array());
    EXPECT_EQ(call("TrimCache", Json::array({100})).result, Json::array());
    EXPECT_EQ(call("TrimPreview", Json::array({100})).result, Json::parse(R"({"ids":[],"bytes":0})"));
    EXPECT_EQ(call("DiskUsage", Json::array()).result, 0);
    EXPECT_EQ(call("LoadLibrary", Json::array()).result, "");

    // The document travels as one string argument and is not parsed, so the load below returns the
    // same text rather than an object.
    CallOutcome saved = call("SaveLibrary", Json::array({"{\"playlists\":[]}"}));
    EXPECT_EQ(saved.kind, CallOutcome::Kind::succeeded);
    EXPECT_TRUE(saved.result.is_null());
    EXPECT_EQ(call("LoadLibrary", Json::array()).result, "{\"playlists\":[]}");

    folder.add("aaaaaaaaaaa.m4a", 7);
    EXPECT_EQ(call("Downloaded", Json::array()).result, Json::array({"aaaaaaaaaaa"}));
    // Only the song's 7 bytes count; the library saved above adds nothing.
    EXPECT_EQ(call("DiskUsage", Json::array()).result, 7);
    EXPECT_EQ(call("Download", Json::array({"aaaaaaaaaaa", 1})).result, Json::array());
    EXPECT_TRUE(call("DeleteDownload", Json::array({"aaaaaaaaaaa"})).result.is_null());

    // The arguments have the right types, so the operation itself refuses and supplies a message.
    // A wrong type or a missing argument, as in the last two calls, gives badArguments instead.
    CallOutcome refused = call("Download", Json::array({"bad", 0}));
    EXPECT_EQ(refused.kind, CallOutcome::Kind::failed);
    EXPECT_EQ(refused.message, "invalid video id \"bad\"");

    // Progress is an object by id, empty (never null) while nothing runs.
    EXPECT_EQ(call("DownloadProgress", Json::array()).result, Json::object());
    CallOutcome notRunning = call("CancelDownload", Json::array({"aaaaaaaaaaa"}));
    EXPECT_EQ(notRunning.kind, CallOutcome::Kind::failed);
    EXPECT_EQ(notRunning.message, "no download of \"aaaaaaaaaaa\" is running");
    EXPECT_EQ(call("CancelDownload", Json::array({7})).kind, CallOutcome::Kind::badArguments);
    EXPECT_EQ(call("CancelDownload", Json::array()).kind, CallOutcome::Kind::badArguments);
}

}  // namespace
}  // namespace mervo
