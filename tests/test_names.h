// test_names.h: the one name generator of the table-driven tests. A row's name field becomes
// its test's name, so a failure reads Lr/LrRecovery.Outcome/empty_input, not .../0.
#pragma once

#include <string>

#include <gtest/gtest.h>

// For INSTANTIATE_TEST_SUITE_P: the name of a row that has a `name` field.
struct TestName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row> &info) const {
        return info.param.name;
    }
};
