/*
 * Exercises manifest parsing on JSON texts and package loading on real files in a temporary
 * folder. Most package tests let PackageBuilder write a consistent package, then change, remove or
 * link a file and check what the package makes of it. Loads finish only when the main thread queue
 * is drained, so the fixture's Load posts, drains and then reads the task, while tests about
 * lifetime do these steps by hand to get in between.
 */
#include "platform/assets/asset_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"

namespace {

namespace fs = std::filesystem;
using Platform::AssetKind;
using Platform::AssetLoadError;
using Platform::AssetPackage;
using Platform::ManifestError;
using Platform::MainThreadQueue;
using Platform::PackageManifest;
using Testing::PackageBuilder;

// ---- manifest ----

TEST(PackageManifestTest, RoundTripsAndKeepsOrder) {
  // Two locations share a.txt, so three Add calls must give two files and three assets.
  auto m = PackageBuilder("DefaultPackage", "7")
               .Add("s/b.bin", "bbb", "Assets/B.bytes")
               .Add("a.txt", "hello", "Assets/A.txt", AssetKind::Text)
               .Add("a.txt", "hello", "Assets/A2.txt", AssetKind::Text)
               .Manifest();
  auto back = PackageManifest::Parse(m.ToJson());
  EXPECT_EQ(back, m);
  ASSERT_EQ(back.Files().size(), 2u);
  EXPECT_EQ(back.Files()[0].Name, "s/b.bin");
  EXPECT_EQ(back.Files()[1].MD5, "5d41402abc4b2a76b9719d911017c592");  // md5("hello")
  EXPECT_EQ(back.FindAsset("Assets/A2.txt")->File, "a.txt");
  EXPECT_EQ(back.PackageVersion(), "7");
  // Index 1 is directly after the opening brace, so PackageName has to be the first key written.
  EXPECT_EQ(m.ToJson().find("\"PackageName\""), 1u);
}

TEST(PackageManifestTest, UpperCaseMd5IsAcceptedAndNormalised) {
  // The text also carries an unknown key, Extra, and an empty asset list; neither may make the
  // parse fail.
  auto m = PackageManifest::Parse(
      R"({"PackageName":"P","PackageVersion":"1","Files":[{"Name":"a","Size":5,"MD5":"5D41402ABC4B2A76B9719D911017C592"}],"Assets":[],"Extra":1})");
  EXPECT_EQ(m.Files()[0].MD5, "5d41402abc4b2a76b9719d911017c592");
}

TEST(PackageManifestTest, MalformedManifestsAreRejectedWithAReason) {
  const std::string md5 = "5d41402abc4b2a76b9719d911017c592";
  // Builds a valid entry apart from the name, so a rejected case can only be due to the name under
  // test.
  auto file = [&](const std::string& name) {
    return R"({"Name":")" + name + R"(","Size":5,"MD5":")" + md5 + R"("})";
  };
  // The version is inserted as raw JSON, quotes included, which lets a case pass the bare number 7
  // as well as a text.
  auto pkg = [&](const std::string& files, const std::string& assets, const std::string& version = "\"1\"") {
    return R"({"PackageName":"P","PackageVersion":)" + version + R"(,"Files":[)" + files + R"(],"Assets":[)" + assets + "]}";
  };
  // Each case pairs a document with a part of the expected message, so being rejected for some
  // other reason also fails the test. In the size cases, 1099511627776 is 2^40: one file of that
  // size plus one of a single byte is just over the bound, while two files of 9223372036854775807
  // bytes would overflow a signed sum.
  struct Case {
    std::string json;
    std::string reason;
  } cases[] = {
      {"", "not JSON"},
      {"{\"PackageName\":", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"PackageVersion":"1","Files":[],"Assets":[]})", "missing \"PackageName\""},
      {pkg("", "", "7"), "\"PackageVersion\" is not a text"},
      {pkg("", "", "\"../7\""), "bad package version"},
      {R"({"PackageName":"P","PackageVersion":"1","Files":{},"Assets":[]})", "\"Files\" is not an array"},
      {pkg(file("../evil"), ""), "leaves the package folder"},
      {pkg(file("/etc/passwd"), ""), "leaves the package folder"},
      {pkg(file("a/../../b"), ""), "leaves the package folder"},
      {pkg(file("a//b"), ""), "leaves the package folder"},
      {pkg(file("./a"), ""), "leaves the package folder"},
      {pkg(file("a\\\\..\\\\b"), ""), "leaves the package folder"},
      {pkg(file(""), ""), "leaves the package folder"},
      {pkg(file("PackageManifest.json"), ""), "reserved"},
      {pkg(file("a") + "," + file("a"), ""), "listed twice"},
      {pkg(R"({"Name":"a","Size":-1,"MD5":")" + md5 + "\"}", ""), "\"Size\" is not a non-negative integer"},
      {pkg(R"({"Name":"a","Size":1.5,"MD5":")" + md5 + "\"}", ""), "\"Size\" is not a non-negative integer"},
      {pkg(R"({"Name":"a","Size":5,"MD5":"xyz"})", ""), "MD5 is not 32 hex digits"},
      // Sizes a signed 64-bit total cannot hold, and one just past the bound.
      {pkg(R"({"Name":"a","Size":18446744073709551615,"MD5":")" + md5 + "\"}", ""), "add up to more than"},
      {pkg(R"({"Name":"a","Size":9223372036854775807,"MD5":")" + md5 + R"("},{"Name":"b","Size":9223372036854775807,"MD5":")" +
               md5 + "\"}",
           ""),
       "add up to more than 1099511627776 bytes"},
      {pkg(R"({"Name":"a","Size":1099511627776,"MD5":")" + md5 + R"("},{"Name":"b","Size":1,"MD5":")" + md5 + "\"}", ""),
       "add up to more than"},
      {pkg(file("a"), R"({"Location":"L","File":"b","Kind":"Bytes"})"), "unknown file \"b\""},
      {pkg(file("a"), R"({"Location":"L","File":"a","Kind":"Sprite"})"), "unknown \"Kind\""},
      {pkg(file("a"), R"({"Location":"","File":"a","Kind":"Text"})"), "empty location"},
      {pkg(file("a"), R"({"Location":"L","File":"a","Kind":"Text"},{"Location":"L","File":"a","Kind":"Bytes"})"),
       "listed twice"},
      {pkg(file("a"), "1"), "Assets[0] is not an object"},
  };
  for (const auto& c : cases) {
    try {
      PackageManifest::Parse(c.json);
      // Records the failure without leaving the loop, so one accepted document does not hide the
      // cases after it.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.json << " -> " << e.what();
    }
  }
}

// ---- package ----

class AssetPackageTest : public ::testing::Test {
 protected:
  // A load left in the queue by one test would otherwise run in the next test's drain.
  void TearDown() override { MainThreadQueue::Clear(); }

  // Loads and drains; returns the data or rethrows the failure.
  std::shared_ptr<const Platform::AssetData> Load(AssetPackage& p, const std::string& location) {
    auto t = p.LoadAssetAsync(location);
    EXPECT_FALSE(t.IsCompleted());  // never inside the call
    MainThreadQueue::Drain();
    EXPECT_TRUE(t.IsCompleted());
    return t.Result();
  }
  // Gives the error text of a failed load. A load that succeeds gives "loaded", which contains
  // none of the expected reasons, so the caller's search fails. Other exception types pass through
  // and fail the test.
  std::string LoadError(AssetPackage& p, const std::string& location) {
    try {
      Load(p, location);
    } catch (const AssetLoadError& e) {
      return e.what();
    }
    return "loaded";
  }

  // Must stay ahead of the two paths below, since members are initialised in order of declaration
  // and both are built from it. Neither folder exists until a test writes into it.
  Testing::TempDir dir;
  fs::path buildin = dir.Path() / "buildin";
  fs::path cache = dir.Path() / "cache";
};

TEST_F(AssetPackageTest, OfflinePackageLoadsBytesAndTextAndReportsItsVersion) {
  // The explicit length 3 keeps the bytes after the leading zero; a plain literal would end there
  // and give an empty file.
  PackageBuilder("DefaultPackage", "7")
      .Add("s/script.dll", std::string("\0\x01\x02", 3), "Assets/Arts/S/Script.dll.bytes")
      .Add("aot.txt", "[\"A\"]", "Assets/Arts/Aot/AotDllList.txt", AssetKind::Text)
      .WriteTo(buildin);
  AssetPackage p("DefaultPackage", buildin);
  // Before initialisation the version is empty and a location that will be valid later is still
  // reported as invalid.
  EXPECT_EQ(p.GetPackageVersion(), "");
  EXPECT_FALSE(p.GetAssetInfo("Assets/Arts/Aot/AotDllList.txt").IsValid());
  p.InitializeOffline();
  EXPECT_EQ(p.GetPackageVersion(), "7");

  auto info = p.GetAssetInfo("Assets/Arts/Aot/AotDllList.txt");
  EXPECT_TRUE(info.IsValid());
  EXPECT_EQ(info.File, "aot.txt");
  EXPECT_EQ(info.Kind, AssetKind::Text);

  auto text = Load(p, "Assets/Arts/Aot/AotDllList.txt");
  EXPECT_EQ(text->Text(), "[\"A\"]");
  EXPECT_EQ(text->Kind, AssetKind::Text);
  auto bytes = Load(p, "Assets/Arts/S/Script.dll.bytes");
  // The zero byte has to survive, which shows that the content is handled by length and not as a C
  // string.
  EXPECT_EQ(bytes->Bytes, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_TRUE(p.HasBuildinFile("s/script.dll"));
  EXPECT_FALSE(p.HasBuildinFile("../buildin/DefaultPackage/s/script.dll"));
}

TEST_F(AssetPackageTest, UnknownLocationUninitialisedAndDestroyedPackagesGiveErrorTexts) {
  PackageBuilder("P", "1").Add("a", "x", "A").WriteTo(buildin);
  AssetPackage p("P", buildin);
  // Asked directly or through a load, the package must give the same reason, since both go through
  // the same check.
  EXPECT_NE(p.GetAssetInfo("A").Error.find("not initialised"), std::string::npos);
  EXPECT_NE(LoadError(p, "A").find("not initialised"), std::string::npos);
  p.InitializeOffline();
  EXPECT_NE(p.GetAssetInfo("B").Error.find("no asset at location \"B\""), std::string::npos);
  EXPECT_NE(LoadError(p, "B").find("no asset at location \"B\""), std::string::npos);

  // Queued while the package is still usable and destroyed before the drain, so the failure comes
  // from the check made when the load runs, not when it was requested.
  auto pending = p.LoadAssetAsync("A");
  p.Destroy();
  MainThreadQueue::Drain();
  ASSERT_TRUE(pending.IsFaulted());
  EXPECT_THROW(pending.Result(), AssetLoadError);
  EXPECT_NE(p.GetAssetInfo("A").Error.find("destroyed"), std::string::npos);
  // The manifest is still held after Destroy, so this depends on the destroyed flag being tested
  // too.
  EXPECT_FALSE(p.IsInitialized());
}

TEST_F(AssetPackageTest, LoadQueuedWhenThePackageObjectGoesAwayFails) {
  PackageBuilder("P", "1").Add("a", "x", "A").WriteTo(buildin);
  Platform::Task<std::shared_ptr<const Platform::AssetData>> t;
  {
    // The inner scope ends the package while its load is still waiting. The queued function then
    // finds its weak reference expired and must fail the task instead of touching the old state.
    AssetPackage p("P", buildin);
    p.InitializeOffline();
    t = p.LoadAssetAsync("A");
  }
  MainThreadQueue::Drain();
  EXPECT_TRUE(t.IsFaulted());
}

TEST_F(AssetPackageTest, FilesThatDoNotMatchTheManifestAreNotHandedOut) {
  auto folder = PackageBuilder("P", "1").Add("a", "hello", "A").Add("b", "world", "B").WriteTo(buildin);
  // Five bytes again, so the size test passes and only the MD5 can tell the difference.
  Testing::WriteFile(folder / "a", "HELLO");   // same size, other content
  // Six bytes against the five in the manifest, so this one is refused before any hashing.
  Testing::WriteFile(folder / "b", "world!");  // other size
  AssetPackage p("P", buildin);
  p.InitializeOffline();
  EXPECT_NE(LoadError(p, "A").find("does not match the manifest (MD5)"), std::string::npos);
  EXPECT_NE(LoadError(p, "B").find("does not match the manifest (size)"), std::string::npos);
  // With the file gone there is no candidate left, and the message changes from a mismatch to a
  // missing file.
  fs::remove(folder / "a");
  EXPECT_NE(LoadError(p, "A").find("is not in package P"), std::string::npos);
}

TEST_F(AssetPackageTest, SymbolicLinksLeavingThePackageFolderAreRefused) {
  auto folder = PackageBuilder("P", "1").Add("inner/a", "hello", "A").Add("b", "hello", "B").WriteTo(buildin);
  // The outside file has exactly the content the manifest expects. Size and MD5 would both pass,
  // so only the containment check can refuse it.
  Testing::WriteFile(dir.Path() / "outside" / "a", "hello");
  fs::remove_all(folder / "inner");
  fs::create_directory_symlink(dir.Path() / "outside", folder / "inner");  // a folder link
  fs::remove(folder / "b");
  fs::create_symlink(dir.Path() / "outside" / "a", folder / "b");  // a file link
  AssetPackage p("P", buildin);
  p.InitializeOffline();
  // A link out of the folder is treated as if the file were not there, hence the same text as for
  // a missing file.
  EXPECT_NE(LoadError(p, "A").find("is not in package P"), std::string::npos);
  EXPECT_NE(LoadError(p, "B").find("is not in package P"), std::string::npos);
  EXPECT_FALSE(p.HasBuildinFile("b"));
  // Refused although the name itself is harmless: the resolved path lies under outside.
  EXPECT_FALSE(Platform::ContainedPath(folder, "inner/a").has_value());
}

TEST_F(AssetPackageTest, ManifestLinkedFromOutsideIsNotRead) {
  auto folder = PackageBuilder("P", "1").Add("a", "x", "A").WriteTo(buildin);
  // A valid manifest for the same package name, with version 9, so neither parsing nor the name
  // check would stop it.
  auto outside = PackageBuilder("P", "9").Add("a", "x", "A").WriteTo(dir.Path() / "other");
  fs::remove(folder / "PackageManifest.json");
  fs::create_symlink(outside / "PackageManifest.json", folder / "PackageManifest.json");
  AssetPackage p("P", buildin);
  // AssetLoadError rather than ManifestError, because the linked manifest counts as missing and is
  // not parsed.
  EXPECT_THROW(p.InitializeOffline(), AssetLoadError);
  EXPECT_FALSE(p.IsInitialized());
}

TEST_F(AssetPackageTest, MalformedOrForeignManifestFailsInitialisation) {
  // The manifest exists but cannot be parsed, which must be reported as malformed and not as
  // missing.
  Testing::WriteFile(buildin / "P" / "PackageManifest.json", "{ not json");
  AssetPackage p("P", buildin);
  EXPECT_THROW(p.InitializeOffline(), ManifestError);
  PackageBuilder("Q", "1").Add("a", "x", "A").WriteTo(buildin);
  // Replaces the broken text with a well-formed manifest that names Q, so this time only the name
  // comparison can fail.
  fs::copy_file(buildin / "Q" / "PackageManifest.json", buildin / "P" / "PackageManifest.json",
                fs::copy_options::overwrite_existing);
  try {
    // The same object is used again: a failed initialisation does not block another attempt.
    p.InitializeOffline();
    FAIL();
  } catch (const ManifestError& e) {
    EXPECT_NE(std::string(e.what()).find("package name \"Q\" is not \"P\""), std::string::npos);
  }
  AssetPackage missing("Nope", buildin);
  // No folder exists for this name, which is the missing case and so gives the other exception
  // type.
  EXPECT_THROW(missing.InitializeOffline(), AssetLoadError);
}

TEST_F(AssetPackageTest, InstalledManifestAndCachedFilesWinOverBuiltInOnes) {
  PackageBuilder("P", "1").Add("a", "old-a", "A").Add("b", "same", "B").WriteTo(buildin);
  AssetPackage p("P", buildin, cache);
  // The cache folder does not exist either; that has to count as nothing installed, without an
  // error.
  p.InitializeInstalled();  // nothing installed yet
  EXPECT_EQ(p.GetPackageVersion(), "1");

  // Version 2 is not written to the built-in folder. Only a and c are put in the cache, so b has
  // to be found among the built-in files.
  auto v2 = PackageBuilder("P", "2").Add("a", "new-a", "A").Add("b", "same", "B").Add("c", "c", "C");
  Testing::WriteFile(cache / "P" / "a", "new-a");
  Testing::WriteFile(cache / "P" / "c", "c");
  p.InstallManifest(v2.Manifest());
  // The temporary file must have been renamed, not copied, into place.
  EXPECT_FALSE(fs::exists(cache / "P" / "PackageManifest.json.tmp"));
  EXPECT_EQ(p.ReadInstalledManifest(), v2.Manifest());

  // A second package starts from what is on disk, because installing a manifest does not switch p
  // to it.
  AssetPackage q("P", buildin, cache);
  q.InitializeInstalled();
  EXPECT_TRUE(q.UsesCache());
  EXPECT_EQ(q.GetPackageVersion(), "2");
  EXPECT_EQ(Load(q, "A")->Text(), "new-a");
  EXPECT_EQ(Load(q, "B")->Text(), "same");  // not cached: from the built-in folder
  EXPECT_EQ(Load(q, "C")->Text(), "c");

  // Offline ignores the cache entirely.
  AssetPackage offline("P", buildin, cache);
  // A cache root is given here too, so the old version and content show that the mode decides, not
  // the missing folder.
  offline.InitializeOffline();
  EXPECT_EQ(offline.GetPackageVersion(), "1");
  EXPECT_EQ(Load(offline, "A")->Text(), "old-a");
}

TEST_F(AssetPackageTest, StaleCachedFileFallsBackToAMatchingBuiltInOne) {
  PackageBuilder("P", "1").Add("a", "good", "A").WriteTo(buildin);
  // As long as "good", four bytes, so the cached copy passes the size test, fails on MD5 and only
  // then gives way to the built-in file.
  Testing::WriteFile(cache / "P" / "a", "bad!");
  AssetPackage p("P", buildin, cache);
  // Nothing is installed, so the built-in manifest is active, yet the cache is still searched
  // first.
  p.InitializeInstalled();
  EXPECT_EQ(Load(p, "A")->Text(), "good");
}

TEST_F(AssetPackageTest, BrokenInstalledManifestIsIgnoredWithAWarning) {
  PackageBuilder("P", "1").Add("a", "x", "A").WriteTo(buildin);
  // Well-formed JSON without the required version: the parser must reject it, and initialisation
  // must go on to the built-in manifest.
  Testing::WriteFile(cache / "P" / "PackageManifest.json", R"({"PackageName":"P"})");
  // Created before initialising so that it is in place when the warning is logged.
  Engine::LogCapture log;
  AssetPackage p("P", buildin, cache);
  p.InitializeInstalled();
  EXPECT_EQ(p.GetPackageVersion(), "1");
  EXPECT_TRUE(log.ContainsSubstring("installed manifest ignored"));
}

TEST_F(AssetPackageTest, CheckFileTellsMatchingFromNot) {
  Testing::WriteFile(dir.Path() / "f", "hello");
  Platform::ManifestFile f{"f", 5, Platform::Md5Hex("hello")};
  EXPECT_EQ(AssetPackage::CheckFile(dir.Path() / "f", f), "");
  // The MD5 is still right and the file still has five bytes, so the size alone must cause the
  // refusal.
  f.Size = 4;
  EXPECT_NE(AssetPackage::CheckFile(dir.Path() / "f", f), "");
  // g was not written, which covers the missing file.
  EXPECT_NE(AssetPackage::CheckFile(dir.Path() / "g", f), "");
}

}  // namespace
