/*
 * Checks platform::Url::Parse from both sides: a table of texts it must read, with the origin and
 * two flags expected of each, and a list of texts for which it must give an empty result. The
 * accepted rows fix how Origin() normalises, while text() must hand the input back unchanged. Both
 * tests loop over their rows and name the text that failed, so another spelling needs just another
 * row.
 */
#include <platform/http/Url.h>

#include <gtest/gtest.h>

namespace {

using platform::Url;

TEST(Url, TakesWellFormedUrlsApart) {
  struct Case {
    const char* text;
    // Scheme and host in lower case and the port written out: 80 for http or 443 for https when
    // the text names none. User info and path are left out, and port "080" becomes 80.
    const char* origin;
    bool userInfo = false;
    bool queryOrFragment = false;
  };
  const Case cases[] = {
      {"http://a:1", "http://a:1"},
      {"http://a:65535", "http://a:65535"},
      {"https://studio.example.com/base", "https://studio.example.com:443"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://[::1]", "http://[::1]:80"},
      {"http://my_host.local/x%20y", "http://my_host.local:80"},
      {"HTTPS://CDN.Example/Packs", "https://cdn.example:443"},
      {"http://a:080", "http://a:80"},
      {"http://host:1//", "http://host:1"},
      {"http://user:pw@host", "http://host:80", true},
      {"http://user@Host:81/x", "http://host:81", true},
      {"http://a/b?c=d", "http://a:80", false, true},
      {"http://a#top", "http://a:80", false, true},
      // The host ends at the first '/', '?' or '#', whatever follows.
      {"http://good.example#@evil.example/", "http://good.example:80", false, true},
      {"http://good.example?@evil.example/", "http://good.example:80", false, true},
      {"http://good.example/@evil.example/", "http://good.example:80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::Parse(c.text);
    // The lines below dereference the result, so a refusal has to end the test here.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->Origin(), c.origin);
    EXPECT_EQ(url->HasUserInfo(), c.userInfo);
    EXPECT_EQ(url->HasQueryOrFragment(), c.queryOrFragment);
  }
}

TEST(Url, RefusesWhatItCannotReadForSure) {
  // Ports must lie in 1 to 65535, and ten digits are refused even though they spell 80, while
  // "080" passes above. A control character refuses the text in the path as well as in the host.
  for (const char* bad : {"",
                          "localhost",
                          "127.0.0.1:8080",
                          "ftp://a",
                          "http:/a",
                          "http://",
                          "http://a:99999",
                          "http://a:0",
                          "http://a:",
                          "http://a:80x",
                          "http://:80",
                          "http:///path",
                          "http://[::1",
                          "http://[]:80",
                          "http://[::1]x",
                          "http://[::g]",
                          "http://a b",
                          "http://a:-1",
                          "http://h\x01st",
                          "http://a/\x7f",
                          "http://a:0000000080",
                          "http://evil.example\\@good.example/",
                          "http://us er@host",
                          "http://@",
                          "http://a@b@"}) {
    EXPECT_FALSE(Url::Parse(bad)) << bad;
  }
}

}  // namespace
