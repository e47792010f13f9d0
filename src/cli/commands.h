#pragma once
// The subcommands of torvisk. Each takes the arguments after its name and
// returns the process exit status: 0 done, 1 failed, 2 bad arguments; and
// each has its option table, which the help, the usage and docs/ read.
#include "cli/options.h"

#include <string>
#include <vector>

namespace torvisk {

int CmdParams(const Args& args);
int CmdRender(const Args& args);
int CmdSeries(const Args& args);
int CmdMesh(const Args& args);
int CmdChart(const Args& args);
int CmdPage(const Args& args);
int CmdOptimum(const Args& args);
const CommandSyntax& ParamsSyntax();
const CommandSyntax& RenderSyntax();
const CommandSyntax& SeriesSyntax();
const CommandSyntax& MeshSyntax();
const CommandSyntax& ChartSyntax();
const CommandSyntax& PageSyntax();
const CommandSyntax& OptimumSyntax();

// Every subcommand, in the order the usage lists them.
struct Command {
  const char* name;
  int (*run)(const Args& args);
  const CommandSyntax& (*syntax)();
};
inline constexpr Command kCommands[] = {
    {"params", CmdParams, ParamsSyntax}, {"render", CmdRender, RenderSyntax},   {"series", CmdSeries, SeriesSyntax},
    {"mesh", CmdMesh, MeshSyntax},       {"chart", CmdChart, ChartSyntax},       {"page", CmdPage, PageSyntax},
    {"optimum", CmdOptimum, OptimumSyntax},
};

// The window; argv as main got it.
int RunWindow(int argc, char** argv);

}  // namespace torvisk
