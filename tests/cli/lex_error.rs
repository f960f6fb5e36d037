fn main() {
	let s = (1, 2];
}
