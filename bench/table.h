// The benchmark's one table, in Markdown: our figures, the peer's, ours / peer, the target.
#pragma once

#include <cstdio>

#include "bench/engine.h"
#include "bench/subject.h"

namespace bench {

void print_table(const TerminalFigures& ours, const TerminalFigures& peer,
                 const EngineFigures& engine, std::FILE* out);

}  // namespace bench
