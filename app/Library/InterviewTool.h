#pragma once

// The AI tools an interview on a recording or a project can be opened in.
enum class InterviewTool { claude, gemini };
