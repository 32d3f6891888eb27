#pragma once

namespace vardock {

struct Date {
    int month = 1;
    int day = 1;
    int year = 1980;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local date.
    virtual Date today() = 0;
};

} // namespace vardock
