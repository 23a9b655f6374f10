/*
 * Runs a call expected to fail, returning its ApiException for comparison.
 */
#pragma once

#include "run_task.h"

#include "api/api_exception.h"

#include <gtest/gtest.h>

// What the call threw as ApiException.
template <typename T>
ApiException apiFailureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const ApiException &error) {
        return error;
    }
    // FAIL() would return no value, so the failure is only recorded here and a status of -1
    // follows.
    ADD_FAILURE() << "the call did not fail with ApiException";
    return ApiException(-1, {}, {});
}

inline void expectApiError(const ApiException &error, int status, const QString &code, const QString &message) {
    EXPECT_EQ(error.status, status);
    EXPECT_EQ(error.error, code);
    EXPECT_EQ(error.message, message);
}
