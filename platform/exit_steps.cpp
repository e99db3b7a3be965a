#include "platform/exit_steps.h"

#include <iostream>
#include <utility>
#include <vector>

namespace orvel::platform {
namespace {

struct ExitStep {
  std::string Name;
  std::function<void()> Step;
};

std::vector<ExitStep>& Steps() {
  static std::vector<ExitStep> steps;
  return steps;
}

}  // namespace

void RegisterExitStep(const std::string& name, std::function<void()> step) {
  for (auto& entry : Steps()) {
    if (entry.Name == name) {
      entry.Step = std::move(step);
      return;
    }
  }
  Steps().push_back({name, std::move(step)});
}

std::exception_ptr RunExitSteps() {
  // Taken out first, so a step that registers or runs steps again cannot run
  // any step twice.
  std::vector<ExitStep> steps = std::move(Steps());
  Steps().clear();
  std::exception_ptr first_error;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    try {
      it->Step();
    } catch (const std::exception& error) {
      std::cerr << "exit step " << it->Name << ": " << error.what() << '\n';
      if (!first_error) first_error = std::current_exception();
    } catch (...) {
      // A Terminated signal note or any other throw: still run the later steps.
      std::cerr << "exit step " << it->Name << ": ended abnormally\n";
      if (!first_error) first_error = std::current_exception();
    }
  }
  return first_error;
}

void ClearExitSteps() { Steps().clear(); }

}  // namespace orvel::platform
