/* A program that does nothing: what its C library costs at start-up. */
int main(void)
{
	return 0;
}
