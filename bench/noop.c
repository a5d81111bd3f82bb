/* The cheapest program this machine can start: the yardstick for horvit. */
int main(void)
{
	return 0;
}
