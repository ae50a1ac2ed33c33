// Stands in for a program the application starts (a page helper, a browser, an opener, the new
// program after an update): writes the descriptors it was started with above standard error, one a
// line, to the file BRISOLA_DESCRIPTOR_REPORT names, and exits 0.
#include "OpenDescriptors.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main()
{
    const std::vector<std::string> descriptors = descriptorsAboveStandardError();
    const char *report = std::getenv("BRISOLA_DESCRIPTOR_REPORT");
    if (!report || !*report)
        return 2;
    // Whole or not at all: the test reads the report as soon as it is there.
    const std::string part = std::string(report) + "." + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::trunc);
        for (const std::string &descriptor : descriptors)
            out << descriptor << '\n';
        if (!out.flush())
            return 3;
    }
    return std::rename(part.c_str(), report) == 0 ? 0 : 3;
}
