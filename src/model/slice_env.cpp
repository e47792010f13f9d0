/*
 * Maps the environment of a Slurm array task to a part number and a number of parts.
 * ResolveAutoSlice reads its variables through the lookup it is given, then tests them in an order
 * that lets later steps rely on earlier ones. The result has ok set with k and m filled in, or ok
 * left false with the reason in its message.
 */
#include "model/slice_env.h"

#include "base/number_text.h"

#include <cerrno>
#include <cstdlib>

namespace torvisk {

namespace {

// A whole decimal number 0..2^62 and nothing else (Slurm writes plain digits).
std::optional<std::int64_t> ReadCount(const std::string& text) {
  // Eighteen digits stay below 10^18, so the sums formed from these values later fit in 64 bits.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return ReadInteger(text);
}

// Leaves k and m at 1, which would read as the whole series, so callers must test ok first.
AutoSlice Refuse(std::string why) {
  AutoSlice s;
  s.message = "--slice auto: " + why;
  return s;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // The copy stays valid if the environment changes after the lookup.
    return std::string(v);
  };
}

AutoSlice ResolveAutoSlice(const EnvLookup& env, std::int64_t maxParts) {
  struct Var {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::int64_t> value;
  };
  Var id{"SLURM_ARRAY_TASK_ID", {}, {}}, lo{"SLURM_ARRAY_TASK_MIN", {}, {}}, hi{"SLURM_ARRAY_TASK_MAX", {}, {}},
      count{"SLURM_ARRAY_TASK_COUNT", {}, {}}, step{"SLURM_ARRAY_TASK_STEP", {}, {}};
  for (Var* v : {&id, &lo, &hi, &count, &step}) {
    v->text = env(v->name);
    // An empty variable counts as unset. After this loop a variable with text also has a value,
    // which the dereferences below depend on.
    if (v->text && v->text->empty()) v->text.reset();
    if (!v->text) continue;
    v->value = ReadCount(*v->text);
    if (!v->value) return Refuse(std::string(v->name) + " is '" + *v->text + "', not a whole number");
  }
  if (!id.text)
    return Refuse("not a task of a Slurm job array (SLURM_ARRAY_TASK_ID is not set); submit with sbatch --array "
                  "or give --slice K/M");
  if (!lo.text) return Refuse("SLURM_ARRAY_TASK_MIN is not set");
  if (!hi.text && !count.text) return Refuse("neither SLURM_ARRAY_TASK_MAX nor SLURM_ARRAY_TASK_COUNT is set");
  if (*lo.value > 1)
    return Refuse("the array starts at task " + *lo.text + "; it must start at 0 or 1 (--array=0-N or 1-N)");
  if (step.value && *step.value != 1) return Refuse("the array steps by " + *step.text + "; it must step by 1");
  // MAX takes precedence. Without it, MIN 1 and COUNT 16 give 16, while COUNT 0 puts the last task
  // before the first and is refused next.
  const std::int64_t last = hi.value ? *hi.value : *lo.value + *count.value - 1;
  if (last < *lo.value) return Refuse("the array's last task lies before its first");
  const std::int64_t parts = last - *lo.value + 1;
  // MIN 0, MAX 6 and COUNT 4 span 7 ids for 4 tasks, so some slices would have no task to render
  // them.
  if (count.value && *count.value != parts)
    return Refuse("the array has " + *count.text + " tasks between " + *lo.text + " and " + std::to_string(last) +
                  "; it must have no gaps");
  if (*id.value < *lo.value || *id.value > last)
    return Refuse("task " + *id.text + " lies outside the array " + *lo.text + "-" + std::to_string(last));
  if (parts > maxParts) return Refuse("the array has more than " + std::to_string(maxParts) + " tasks");
  AutoSlice s;
  // Task 3 of 0-15 becomes part 4 of 16.
  s.k = *id.value - *lo.value + 1;
  s.m = parts;
  s.ok = true;
  s.message = "--slice auto: part " + std::to_string(s.k) + "/" + std::to_string(s.m) + " (Slurm array task " +
              *id.text + " of " + *lo.text + "-" + std::to_string(last) + ")";
  return s;
}

}  // namespace torvisk
