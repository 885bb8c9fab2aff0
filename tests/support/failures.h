// Matchers for the system's failures that check the class and the message
// together, as the user would see them: EXPECT_THAT([&] { ... },
// ThrowsZeroDivide()). Derived classes match their base, so each matcher
// names the most derived class.
#pragma once

#include <gmock/gmock.h>

#include <exception>
#include <functional>
#include <string>

#include "core/errors.h"

// A call in a table of cases, and what it must do: throw one of the
// failures below, or return normally.
using TCall = std::function<void()>;
using TCallMatcher = ::testing::Matcher<TCall>;

MATCHER(ReturnsNormally, "returns without throwing")
{
    try {
        arg();
        return true;
    } catch (const std::exception& e) {
        *result_listener << "throws " << e.what();
    } catch (...) {
        *result_listener << "throws something of no std::exception type";
    }
    return false;
}

inline auto ThrowsZeroDivide()
{
    return ::testing::ThrowsMessage<EZeroDivide>(::testing::StrEq("0 による浮動小数点数除算"));
}

inline auto ThrowsOverflow()
{
    return ::testing::ThrowsMessage<EOverflow>(::testing::StrEq("浮動小数点数のオーバーフロー"));
}

inline auto ThrowsInvalidOp()
{
    return ::testing::ThrowsMessage<EInvalidOp>(::testing::StrEq("不正な浮動小数点数演算命令"));
}

// ParseNumber's refusal of a text, which it quotes.
inline auto ThrowsNotANumber(const std::string& text)
{
    return ::testing::ThrowsMessage<EConvertError>(
        ::testing::StrEq("'" + text + "' は浮動小数点数ではありません"));
}
