#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/TemporaryFolder.h"

// Fixture with a fresh folder under the system's temporary folder, removed
// with its contents after the test.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        made_.emplace("base-test-");
        folder_ = made_->path();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { made_.reset(); }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    static std::string readAll(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string folder_;

private:
    std::optional<testsupport::TemporaryFolder> made_;
};
