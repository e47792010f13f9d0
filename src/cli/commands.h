#pragma once
// The subcommands of torvisk. Each takes the arguments after its name and
// returns the process exit status: 0 done, 1 failed, 2 bad arguments.
#include <string>
#include <vector>

namespace torvisk {

using Args = std::vector<std::string>;

int CmdParams(const Args& args);
int CmdRender(const Args& args);
int CmdSeries(const Args& args);
int CmdMesh(const Args& args);
int CmdChart(const Args& args);
int CmdPage(const Args& args);
int CmdOptimum(const Args& args);
// The window; argv as main got it.
int RunWindow(int argc, char** argv);

}  // namespace torvisk
