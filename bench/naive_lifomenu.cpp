// The dialogue written the plain way, for comparison only: scanf, printf,
// and a flush after every prompt so that a prompt is never held back.

#include <cstdio>

int main()
{
	int stack[256];
	int top = 0;
	int choice;
	int value = 0;

	std::printf("Choice (1=add, 0=remove, 2=list): ");
	std::fflush(stdout);
	while (std::scanf("%d", &choice) == 1) {
		if (choice == 1) {
			std::printf("Value to add: ");
			std::fflush(stdout);
			if (std::scanf("%d", &value) == 1 && top <= 255)
				stack[top++] = value;
		} else if (choice == 0) {
			if (top > 0) {
				--top;
				value = stack[top];
				std::printf("Element: %d Value: %d\n", top, value);
			}
		} else if (choice == 2) {
			for (int i = 0; i < top; ++i)
				std::printf("Element %d: %d\n", i, stack[i]);
		}
		std::printf("Choice (1=add, 0=remove, 2=list): ");
		std::fflush(stdout);
	}
	return 0;
}
