// The web client's HTTP side against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/http_date.h"
#include "net/http_downloader.h"
#include "tests/net/net_testing.h"

namespace ringmere::net {
namespace {

using testing::ScratchDir;
using testing::WebServer;

DateTime Mtime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return kUnixEpochDay + static_cast<double>(st.st_mtime) / kSecondsPerDay;
}

class Http : public ::testing::Test {
protected:
    Http() { testing::WriteText(file, testing::ServerText()); }
    ScratchDir dir;
    std::string file = dir.file("served.ini");
    WebServer server{file};
};

TEST_F(Http, HeadDatesAndBodyInEveryDateForm) {
    HttpDownloader web;
    for (const char* path : {"/alfile.ini", "/rfc850", "/asctime"}) {
        SCOPED_TRACE(path);
        HttpHead head;
        ASSERT_TRUE(web.Head(server.Url(path), head)) << web.LastError();
        EXPECT_NEAR(head.lastModified, Mtime(file), 0.5 / kSecondsPerDay);
        EXPECT_GT(head.date, head.lastModified - 1);
        std::string body;
        ASSERT_TRUE(web.Get(server.Url(path), body)) << web.LastError();
        EXPECT_EQ(body, testing::ServerText());
    }
    HttpHead head;
    ASSERT_TRUE(web.Head(server.Url("/nolm"), head));
    EXPECT_EQ(head.lastModified, 0);
}

TEST_F(Http, FailuresSayWhyAndNeverShowThePassword) {
    HttpDownloader web({.timeoutMs = 1000, .totalMs = 20000, .maxBody = 1 << 20});
    const std::string port = server.Url("").substr(std::string("http://127.0.0.1").size());
    struct Case {
        std::string url;
        bool head;
        const char* says;
    } cases[] = {
        {server.Url("/missing"), true, "404"},
        {"http://user:secret@127.0.0.1" + port + "/missing", false, "user@127.0.0.1"},
        {server.Url("/redirect"), true, "not followed"},
        {server.Url("/stall"), true, "did not answer"},
        {server.Url("/short"), false, "cut short"},
        {server.Url("/endless"), false, "larger than 1 MiB"},
        {"ftp://127.0.0.1/alfile.ini", false, "not an http or https address"},
        {"not an address", true, "not an http or https address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpHead head;
        std::string body;
        EXPECT_FALSE(c.head ? web.Head(c.url, head) : web.Get(c.url, body));
        EXPECT_NE(web.LastError().find(c.says), std::string::npos) << web.LastError();
        EXPECT_EQ(web.LastError().find("secret"), std::string::npos);
    }
    // A success clears the last failure.
    HttpHead head;
    EXPECT_TRUE(web.Head(server.Url("/alfile.ini"), head));
    EXPECT_EQ(web.LastError(), "");
}

TEST(HttpUnreachable, NoServerIsAFailure) {
    // A port that was free a moment ago: the server is gone.
    std::string url;
    {
        ScratchDir dir;
        testing::WriteText(dir.file("f"), "x");
        WebServer server(dir.file("f"));
        url = server.Url("/alfile.ini");
    }
    HttpDownloader web({.timeoutMs = 5000, .totalMs = 20000});
    HttpHead head;
    EXPECT_FALSE(web.Head(url, head));
    EXPECT_NE(web.LastError(), "");
}

}  // namespace
}  // namespace ringmere::net
