// The Debian package: built from this build tree, unpacked into a scratch root, and the
// program there answering --version.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/cli_run.h"
#include "e2e/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Looks in three fixed folders and not in PATH; the first executable match wins. An empty result
// means none was found, which the test below turns into a skip.
std::string on_path(const std::string& name) {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

TEST(CliPackage, UnpackedPackageRunsVersion) {
    const std::string dpkg_deb = on_path("dpkg-deb");
    if (dpkg_deb.empty()) GTEST_SKIP() << "dpkg-deb is not installed: no Debian package to build";
    TempDir dir;
    // -B puts the package into the scratch folder, where the loop below looks for it.
    const CliResult built =
        run_cli({"-G", "DEB", "--config", BVQ_CPACK_CONFIG, "-B", dir.file("out")}, dir.path(),
                false, BVQ_CPACK);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string deb;
    // The package is found by its extension, so its name may change with the version; with
    // several, the last one visited is taken.
    for (const auto& entry : fs::directory_iterator(dir.file("out")))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << built.out;

    const CliResult depends = run_cli({"-f", deb, "Depends"}, dir.path(), false, dpkg_deb);
    EXPECT_EQ(depends.status, 0) << depends.err;
    EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;

    const std::string root = dir.file("root");
    // -x only unpacks the files under root: nothing is installed and no package scripts run, so
    // the test needs no root rights.
    const CliResult unpacked = run_cli({"-x", deb, root}, dir.path(), false, dpkg_deb);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_TRUE(fs::is_regular_file(root + "/usr/share/man/man1/bvqconfg.1.gz"));
    EXPECT_TRUE(fs::is_regular_file(root + "/usr/share/doc/bvqconfg/copyright"));

    const CliResult installed =
        run_cli({"--version"}, dir.path(), false, root + "/usr/bin/bvqconfg");
    // The same question to the build tree's own program: equal output ties the packaged program to
    // this build.
    const CliResult built_here = run_cli({"--version"}, dir.path());
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out, built_here.out);
    EXPECT_NE(installed.out.find("bvqconfg "), std::string::npos);
}

}  // namespace
}  // namespace e2e
