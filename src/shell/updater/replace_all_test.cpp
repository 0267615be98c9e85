#include "shell/updater/replace_all.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceAllTest, EveryOccurrenceOnceLeftToRight) {
  struct Case {
    const char *text, *from, *to, *want;
  };
  const Case cases[] = {
      {"http://{0}/a/{0}", "{0}", "host", "http://host/a/host"},
      {"https://x:5001", "5001", "5000", "https://x:5000"},
      {"aaa", "a", "aa", "aaaaaa"},  // replaced text is not searched again
      {"abc", "", "x", "abc"},       // nothing to find: unchanged (no endless loop)
      {"abc", "", "", "abc"},
      {"{0}{0}", "{0}", "", ""},
      {"none here", "{1}", "v", "none here"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tarsk::ReplaceAll(c.text, c.from, c.to), c.want) << c.text << " / " << c.from;
}

}  // namespace
