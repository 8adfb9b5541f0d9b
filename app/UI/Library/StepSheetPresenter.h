#pragma once

// Who presents a step sheet; the two differ only in the dependency sheet's
// text for a step without earlier steps.
enum class StepSheetPresenter { sidebar, stepScreen };
